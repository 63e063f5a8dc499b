#pragma once

#include "OrvaneStorage/Inventory/AppInstallation.hpp"

#include <cstdint>

namespace orvane::platform {
class InstalledPackageFiles;
}

namespace orvane {

// Bytes on disk of what installs an application: the files and links a package lists
// (folders, which packages share, left out), or the whole tree of the location. What
// cannot be examined counts as nothing.
std::int64_t installedSize(const AppInstallation& installation,
                           const platform::InstalledPackageFiles& packages);

} // namespace orvane
