#pragma once

#include "OrvaneApp/Model/Shell/ActionArea.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// How much of an action was done: all of it, some of it, or nothing (a refusal, a failure, or
// every item of it failed). A refusal or failure is never told as done.
enum class OutcomeKind { done, partlyDone, notDone };

// The kind of an action over items, from how many were done and how many failed.
constexpr OutcomeKind outcomeOfItems(std::size_t done, std::size_t failed) {
    if (failed == 0) {
        return OutcomeKind::done;
    }
    return done == 0 ? OutcomeKind::notDone : OutcomeKind::partlyDone;
}

// One area's last outcome: a sentence, the lines that detail it, and how much was done.
struct LastAction {
    std::string message;
    std::vector<std::string> details;
    OutcomeKind kind = OutcomeKind::done;

    bool failed() const { return kind != OutcomeKind::done; }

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
