#pragma once
// "Show in the file manager" for a screen: the item is shown selected in the file manager, and
// when nothing on this desktop can show it, the screens of `area` say so.

#include "OrvaneApp/Model/LastActions.hpp"

#include <functional>
#include <string>

namespace orvane {

class AppModel;

std::function<void(const std::string&)> revealer(AppModel& model, ActionArea area);

} // namespace orvane
