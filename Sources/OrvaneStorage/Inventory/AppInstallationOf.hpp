#pragma once

#include "OrvaneStorage/Inventory/AppInstallation.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orvane::platform {
struct DesktopEntry;
class InstalledPackageFiles;
} // namespace orvane::platform

namespace orvane {

using PackageFilesSource = std::function<const platform::InstalledPackageFiles&()>;

// What installs the application of the desktop entry at `entryPath`, found from the entry:
// a flatpak when the entry is a flatpak export or names one, a snap when it names one, a
// package when a package lists the entry or its `program` (as named or with its links
// resolved), and a program of the user's own when the program is an AppImage or lies in
// ~/Applications, ~/.local/opt or /opt/<name>. Nothing when the entry tells none of these.
// `packages` is asked only when an entry needs it.
std::optional<AppInstallation> appInstallationOf(const platform::DesktopEntry& entry,
                                                 const std::string& entryPath,
                                                 const std::optional<std::string>& program,
                                                 const std::string& home,
                                                 const PackageFilesSource& packages);

} // namespace orvane
