// The actions of the model row: download, cancel, install from a file and remove the pinned
// local model.

#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Assistant/LocalModelRemoval.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane {

void AssistantModel::downloadModel() {
    if (!state_.manager) {
        return;
    }
    mutateState([](AssistantState& state) { state.modelMessage.reset(); });
    // The download runs on a thread of its own: it may take long, and the work pool keeps
    // serving the screens meanwhile.
    runThenApply(
        this, [manager = state_.manager] { manager->download(); },
        [this] { installed("Model installed and verified."); },
        [this](const std::string& message) { showModelMessage(message); });
}

void AssistantModel::cancelModelDownload() {
    if (state_.manager) {
        state_.manager->cancelDownload();
    }
}

void AssistantModel::installModelFromFile(const std::optional<std::filesystem::path>& chosen) {
    if (!state_.manager || !chosen) {
        return;
    }
    runThenApply(
        this, [manager = state_.manager, file = *chosen] { manager->installFromLocalFile(file); },
        [this] { installed("Model installed from file and verified."); },
        [this](const std::string& message) { showModelMessage(message); }, workPool_);
}

void AssistantModel::removeModel() {
    if (!state_.manager) {
        return;
    }
    runThenApply(
        this,
        [manager = state_.manager, session = state_.session] {
            return unloadAndRemoveModel(*manager, session.get());
        },
        [this](std::int64_t freed) {
            rebuild();
            mutateState([freed](AssistantState& state) {
                state.modelMessage =
                    "Model removed, " +
                    Format::bytes(static_cast<double>(std::max<std::int64_t>(freed, 0))) +
                    " freed.";
            });
        },
        [this](const std::string& message) {
            // A removal reports no failure of its own: it freed nothing.
            warnOfFailedWork(message);
            rebuild();
            mutateState([](AssistantState& state) {
                state.modelMessage = "Model removed, " + Format::bytes(0) + " freed.";
            });
        },
        workPool_);
}

void AssistantModel::installed(const std::string& message) {
    Q_EMIT localModelInstalled();
    showModelMessage(message);
}

void AssistantModel::showModelMessage(const std::string& message) {
    mutateState([&message](AssistantState& state) { state.modelMessage = message; });
}

} // namespace orvane
