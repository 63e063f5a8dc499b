#pragma once
// Kestrin's own icon: the window's, and the brand mark's beside the wordmark.

#include <QIcon>

namespace orvane::design {

// The icon built into the program (a scalable image, drawn sharp at every size).
QIcon applicationIcon();

} // namespace orvane::design
