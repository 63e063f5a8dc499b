#pragma once

#include "OrvaneAI/Assistant/Assistant.hpp"
#include "OrvaneAI/Models/ModelManager.hpp"
#include "OrvaneAI/Models/ModelState.hpp"
#include "OrvaneAI/Models/PinnedModel.hpp"
#include "OrvaneAI/Session/LocalModelSession.hpp"

#include <memory>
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
    // The model manager, set once when the assistant side starts.
    std::shared_ptr<ModelManager> manager;
    // The on-demand local model session, set once by the start task; stays null in a build
    // without a local runtime.
    std::shared_ptr<LocalModelSession> session;
    // The assistant over the prompt library and the session, replaced by every rebuild.
    std::shared_ptr<const Assistant> engine;
};

} // namespace orvane
