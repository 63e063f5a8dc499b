#pragma once

#include "OrvaneStorage/Inventory/InstalledApp.hpp"

// The applications a desktop environment is made of, which nobody removes without the desktop:
// each desktop's file manager, its settings and its shell. There is no folder of system
// applications here, so an entry is known by its desktop-file id, and counts only where a
// package of the system installed it (a flatpak or a copy of the user's own of the same name
// is an application like any other).
namespace orvane::CoreDesktopApps {

// The ids of the core applications of GNOME, KDE Plasma, Xfce, Cinnamon, MATE and LXQt, lower
// case.
const std::vector<std::string>& ids();

// Whether `app`, a desktop entry's application, is one of them.
bool isCore(const InstalledApp& app);

} // namespace orvane::CoreDesktopApps
