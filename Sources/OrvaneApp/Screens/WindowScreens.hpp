#pragma once
// Renders of a screen inside the main window at its smallest size: the sidebar at its fixed
// width and the screen in what is left of 1000 by 760, where long names and wide rows must
// still leave every control on the window.

#include "OrvaneApp/Model/AppSection.hpp"

#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

namespace orvane::screens {

inline constexpr QSize minimumWindowSize{1000, 760};

using ScreenBuilder = std::function<std::unique_ptr<QWidget>()>;

// Builds the screen with `build` (a render on a screen model) and shows it as the section
// area of a window whose sidebar has `section` selected.
ScreenBuilder inWindow(ScreenBuilder build, AppSection section);

} // namespace orvane::screens
