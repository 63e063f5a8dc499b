#pragma once
// The appearance the whole application paints in.

#include "OrvaneApp/Design/Theme.hpp"

namespace orvane::design {

// Paints the whole application in `appearance`: its palette becomes `paletteFor`, and every
// widget that paints with a token follows at once, without being rebuilt.
void applyAppearance(Appearance appearance);

} // namespace orvane::design
