#pragma once
// "Show in the file manager": the item is shown selected in the file manager, and when nothing
// on this desktop can show it, the screen or window that asked says so.

#include "OrvaneApp/Model/Shell/LastActions.hpp"

#include <functional>
#include <string>

namespace orvane {

class AppModel;

// Hears the sentence that says the item could not be shown.
using RevealTold = std::function<void(const std::string&)>;
// Shows a path selected, telling `told` when it cannot.
using RevealWith = std::function<void(const std::string& path, RevealTold told)>;

// Through the desktop's file manager.
RevealWith fileManagerReveal();

// Through the desktop's file manager, a failure told as the failed outcome of `area`.
std::function<void(const std::string&)> revealer(AppModel& model, ActionArea area);

} // namespace orvane
