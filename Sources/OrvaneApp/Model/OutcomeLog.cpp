/*
 * Records the outcome of an action under its area and keeps one newest message beside the records.
 * `tell` and `tellProblem` differ only in the flag they pass on; `tellNewest` changes the newest
 * message alone and leaves the areas' records as they are.
 */
#include "OrvaneApp/Model/OutcomeLog.hpp"

#include <utility>

namespace orvane {

void OutcomeLog::tell(ActionArea area, const std::string& message,
                      std::vector<std::string> details) {
    tellOutcome(area, message, std::move(details), false);
}

void OutcomeLog::tellProblem(ActionArea area, const std::string& message,
                             std::vector<std::string> details) {
    tellOutcome(area, message, std::move(details), true);
}

void OutcomeLog::tellOutcome(ActionArea area, const std::string& message,
                             std::vector<std::string> details, bool problem) {
    mutateLastActions([&](LastActions& actions) {
        actions.tell(area, {message, std::move(details), problem});
    });
    setLastActionMessage(message);
}

void OutcomeLog::tellNewest(const std::string& message) {
    setLastActionMessage(message);
}

void OutcomeLog::dismiss(ActionArea area) {
    // Mutating always notifies, so an area without a record returns before observers are told of
    // no change.
    if (of(area) == nullptr) {
        return;
    }
    // Compared while the record still exists, as its text is needed here; a newest message with
    // other words stays.
    if (lastActionMessage_ && lastActionMessage_ == lastActions_.messageOf(area)) {
        setLastActionMessage(std::nullopt);
    }
    mutateLastActions([area](LastActions& actions) { actions.dismiss(area); });
}

std::vector<std::string> OutcomeLog::detailsOf(ActionArea area) const {
    const LastAction* action = of(area);
    return action ? action->details : std::vector<std::string>{};
}

bool OutcomeLog::failed(ActionArea area) const {
    const LastAction* action = of(area);
    return action != nullptr && action->problem;
}

} // namespace orvane
