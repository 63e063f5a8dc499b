#pragma once
// Renders of a screen inside the main window at its smallest size: the sidebar at its fixed
// width and the screen in what is left, where long names and wide rows must still leave every
// control on the window.

#include "OrvaneApp/Model/Shell/AppSection.hpp"

#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>

namespace orvane::screens {

// The window's content (below its menu bar) when the window is as small as it lets itself
// be made, measured on a real main window once.
QSize smallestWindowContentSize();

using ScreenBuilder = std::function<std::unique_ptr<QWidget>()>;

// Builds the screen with `build` (a render on a screen model) and shows it as the section
// area of a window whose sidebar has `section` selected.
ScreenBuilder inWindow(ScreenBuilder build, AppSection section);

} // namespace orvane::screens
