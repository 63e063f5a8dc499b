#pragma once

#include "OrvaneMetrics/SystemHealth/StorageHealth.hpp"

#include <string>

namespace orvane {

// Asks the installed system helper at `socketPath` for the startup drive's health report, for
// a user who may not open the disk; only a helper running as root is believed unless
// `requireRootServer` is false (tests run one of their own).
StorageHealth::AskHelper helperDriveHealth(std::string socketPath, bool requireRootServer = true);
// The same at the installed helper's own socket.
StorageHealth::AskHelper helperDriveHealth();

} // namespace orvane
