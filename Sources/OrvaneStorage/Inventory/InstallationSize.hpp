#pragma once

#include "OrvaneStorage/Inventory/AppInstallation.hpp"

#include <cstdint>
#include <string>

namespace orvane::platform {
class InstalledPackageFiles;
}

namespace orvane {

// Bytes on disk of what installs an application: the files and links a package lists
// (folders, which packages share, left out), or the whole tree of the location. What
// cannot be examined counts as nothing. A package's files are measured below `systemRoot`
// ("" for the running system), as its lists name them without it.
std::int64_t installedSize(const AppInstallation& installation,
                           const platform::InstalledPackageFiles& packages,
                           const std::string& systemRoot = "");

} // namespace orvane
