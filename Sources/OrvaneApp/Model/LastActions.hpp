#pragma once

#include "OrvaneApp/Model/ActionArea.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One area's last outcome: a sentence, the lines that detail it, and whether it tells of a
// refusal or failure, which is never shown as done.
struct LastAction {
    std::string message;
    std::vector<std::string> details;
    bool problem = false;

    friend bool operator==(const LastAction&, const LastAction&) = default;
};

// The last outcome of each area, kept until a newer action of the same area replaces it or the
// user dismisses it. An area where the user did nothing has none, so a fresh start shows none.
class LastActions {
public:
    const LastAction* of(ActionArea area) const {
        const auto found = byArea_.find(area);
        return found == byArea_.end() ? nullptr : &found->second;
    }
    std::optional<std::string> messageOf(ActionArea area) const {
        const auto* action = of(area);
        return action ? std::optional<std::string>(action->message) : std::nullopt;
    }
    void tell(ActionArea area, LastAction action) { byArea_[area] = std::move(action); }
    void dismiss(ActionArea area) { byArea_.erase(area); }

    friend bool operator==(const LastActions&, const LastActions&) = default;

private:
    std::map<ActionArea, LastAction> byArea_;
};

} // namespace orvane
