/*
 * Keeps the last outcome per area and, beside it, the newest sentence of all. Clean up outcomes
 * live in the storage state, the others in LastActions, and both tell and dismissLastAction have
 * to choose the same place.
 */
#include "OrvaneApp/Model/AppModel.hpp"

namespace orvane {

void AppModel::tell(ActionArea area, const std::string& message, std::vector<std::string> details) {
    if (area == ActionArea::cleanup) {
        mutateStorage([&](StorageState& state) {
            state.lastResult = message;
            state.lastResultDetails = std::move(details);
        });
    } else {
        mutateLastActions([&](LastActions& actions) {
            actions.tell(area, {message, std::move(details)});
        });
    }
    setLastActionMessage(message);
}

// A dismissed sentence that was the newest of any area is no longer said anywhere.
void AppModel::forgetNewest(const std::optional<std::string>& message) {
    // Compared by text, so a newer sentence from another area stays.
    if (message && lastActionMessage_ == message) {
        setLastActionMessage(std::nullopt);
    }
}

void AppModel::dismissLastAction(ActionArea area) {
    if (area == ActionArea::cleanup) {
        if (storage_.lastResult || !storage_.lastResultDetails.empty()) {
            // Must come before the reset: it takes lastResult by reference, and an emptied one
            // would match nothing.
            forgetNewest(storage_.lastResult);
            mutateStorage([](StorageState& state) {
                state.lastResult.reset();
                state.lastResultDetails.clear();
            });
        }
        return;
    }
    if (lastActions_.of(area) == nullptr) {
        return;
    }
    forgetNewest(lastActions_.messageOf(area));
    mutateLastActions([area](LastActions& actions) { actions.dismiss(area); });
}

} // namespace orvane
