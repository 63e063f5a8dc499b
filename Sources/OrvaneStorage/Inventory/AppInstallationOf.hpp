#pragma once

#include "OrvaneStorage/Inventory/AppInstallation.hpp"

#include <functional>
#include <optional>
#include <string>

namespace orvane::platform {
struct DesktopEntry;
} // namespace orvane::platform

namespace orvane {

// The installed package whose file list names a path, as the system names it.
using PackageOwner = std::function<std::optional<std::string>(const std::string& path)>;

// What installs the application of the desktop entry at `entryPath`, found from the entry:
// a flatpak when the entry is a flatpak export or names one, a snap when it names one, a
// package when a package lists the entry or its `program` (as named or with its links
// resolved), and a program of the user's own when the program, its links resolved, is an
// AppImage or lies in ~/Applications, ~/.local/opt or <systemRoot>/opt/<name>. Nothing when
// the entry tells none of these. `owner` is asked only when an entry needs it, about paths as
// found (below `systemRoot`); asked with an owner that knows none, it asks about every path
// it could.
std::optional<AppInstallation> appInstallationOf(const platform::DesktopEntry& entry,
                                                 const std::string& entryPath,
                                                 const std::optional<std::string>& program,
                                                 const std::string& home, const PackageOwner& owner,
                                                 const std::string& systemRoot = "");

// A program folder narrowed to its own program: a vendor's folder in /opt often holds
// several programs (/opt/google/chrome and /opt/google/earth), each installed on its own. The
// result is the widest folder of `installation` that holds `program` and none of `others`
// (the programs of the other entries); `installation` stays as it is when no such folder
// exists or it is not a program folder. All paths have their links resolved.
AppInstallation ownProgramFolder(AppInstallation installation, const std::string& program,
                                 const std::vector<std::string>& others);

} // namespace orvane
