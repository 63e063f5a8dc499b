#pragma once
// Renders of the window shell (the window root with its sidebar) and of the tray item's panel,
// built on the screen model.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize windowSize{1200, 800};
inline constexpr QSize panelSize{300, 560};

// The window on Home with no alerts.
std::unique_ptr<QWidget> buildWindowQuiet();
// The window on Activity with alerts (a Home dot, an Activity dot, the warning glow) and a
// process policy in force (the footer's emergency action).
std::unique_ptr<QWidget> buildWindowBadges();
// The window of a desktop machine without a battery, on a section without a screen yet.
std::unique_ptr<QWidget> buildWindowNoBattery();
// The panel with alerts and a process policy.
std::unique_ptr<QWidget> buildMenuBarPanel();

} // namespace orvane::screens
