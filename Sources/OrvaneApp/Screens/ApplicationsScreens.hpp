#pragma once
// Renders of the Applications screen on the screen model: the installed list beside the detail
// pane of a selected application with its data elsewhere, the data left behind by removed
// applications, and the start-up items.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize applicationsSize{1200, 1000};

std::unique_ptr<QWidget> buildApplicationsInstalled();
std::unique_ptr<QWidget> buildApplicationsLeftovers();
std::unique_ptr<QWidget> buildApplicationsStartup();
// The same tabs with an application, a left-behind item and a start-up item of long names.
std::unique_ptr<QWidget> buildApplicationsInstalledLongNames();
std::unique_ptr<QWidget> buildApplicationsLeftoversLongNames();
std::unique_ptr<QWidget> buildApplicationsStartupLongNames();

} // namespace orvane::screens
