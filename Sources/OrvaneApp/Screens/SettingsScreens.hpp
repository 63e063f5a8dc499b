#pragma once
// Renders of the Settings screen (every card, in two states) and of its uninstall sheet, built
// on the screen model.

#include <QSize>
#include <QWidget>
#include <memory>

namespace orvane::screens {

inline constexpr QSize settingsSize{1040, 2900};
inline constexpr QSize uninstallSize{560, 430};
inline constexpr QSize uninstallReportSize{560, 900};

// Fresh settings: nothing installed, no key, the helper not installed.
std::unique_ptr<QWidget> buildSettingsFresh();
// Set up: the model installed, a custom cloud server with a key and a limit, values kept from
// earlier (a foreground interval of 30 s, a raw retention of 12 hours), the helper installed.
std::unique_ptr<QWidget> buildSettingsConfigured();
std::unique_ptr<QWidget> buildUninstallSheet();
// The sheet after a run that could not put one item back and removed three paths.
std::unique_ptr<QWidget> buildUninstallSheetWithProblems();

} // namespace orvane::screens
