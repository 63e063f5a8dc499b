#pragma once
// Renders of the Home screen in the states a user meets, and of the window with the
// running-jobs strip over its screen, built on the screen model.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize homeSize{1100, 1240};

// First run: never scanned, nothing needs attention, nothing changed yet.
std::unique_ptr<QWidget> buildHomeNeverScanned();
// After a scan with recommended items, the last action's notice and recent changes.
std::unique_ptr<QWidget> buildHomeRecommended();
// Nothing recommended, only items left to the user's call.
std::unique_ptr<QWidget> buildHomeYourCall();
// Five alerts (four listed), a scan under way and the limits lifted at launch.
std::unique_ptr<QWidget> buildHomeAlerts();

// The window on Home with one archive job in the strip.
std::unique_ptr<QWidget> buildStripArchive();
// The window on Activity with a compression job of several items in the strip.
std::unique_ptr<QWidget> buildStripSeveral();

} // namespace orvane::screens
