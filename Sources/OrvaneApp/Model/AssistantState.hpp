#pragma once

#include "OrvaneAI/Models/ModelState.hpp"
#include "OrvaneAI/Models/PinnedModel.hpp"

#include <optional>
#include <string>

namespace orvane {

// The assistant side of the application model, held whole in `AppModel::assistant`. Every
// write through the model notifies, so it needs no equality.
struct AssistantState {
    // The pinned model's state as the model manager last reported it.
    ModelState modelState = ModelState::noModelPublishedForThisBuild();
    // The pinned model's description; none when this build has no model assigned.
    std::optional<PinnedModel> pinned;
    // Whether the local inference runtime is part of this build.
    bool runtimeLinked = true;
    // The result of the last model action, shown under the model row.
    std::optional<std::string> modelMessage;
};

} // namespace orvane
