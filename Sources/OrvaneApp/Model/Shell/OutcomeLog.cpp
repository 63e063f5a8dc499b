/*
 * Keeps two observed records: the last outcome of each area and the newest sentence of any area.
 * Telling an area's outcome goes through tellOutcome, which writes both, while tellNewest writes
 * the sentence alone and dismiss clears what belongs to the area.
 */
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"

#include <utility>

namespace orvane {

void OutcomeLog::tell(ActionArea area, const std::string& message,
                      std::vector<std::string> details) {
    tellOutcome(area, message, std::move(details), OutcomeKind::done);
}

void OutcomeLog::tellProblem(ActionArea area, const std::string& message,
                             std::vector<std::string> details) {
    tellOutcome(area, message, std::move(details), OutcomeKind::notDone);
}

void OutcomeLog::tellOutcome(ActionArea area, const std::string& message,
                             std::vector<std::string> details, OutcomeKind kind) {
    // The newest sentence first, so that whoever hears of the area's outcome reads both new.
    setLastActionMessage(message);
    // The mutator always notifies, so the same outcome told twice still signals observers, unlike
    // the sentence setter above.
    mutateLastActions([&](LastActions& actions) {
        actions.tell(area, {message, std::move(details), kind});
    });
}

void OutcomeLog::tellNewest(const std::string& message) {
    setLastActionMessage(message);
}

void OutcomeLog::dismiss(ActionArea area) {
    // Without this return the mutator would signal a change although nothing was erased.
    if (of(area) == nullptr) {
        return;
    }
    // Compared before the erase below, which takes away the area's message.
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
    return action != nullptr && action->failed();
}

} // namespace orvane
