#pragma once
// What the main window's root shows around the screens: the tint of its backdrop.

#include "OrvaneCore/Records/SystemAlert.hpp"

#include <vector>

namespace orvane {

// The backdrop's state colour, named by its token (good, warn or bad).
enum class StateTone { good, warn, bad };

// bad when any alert is critical, else warn when any is a warning, else good; one critical
// alert anywhere wins over any number of warnings.
StateTone stateTone(const std::vector<SystemAlert>& alerts);

} // namespace orvane
