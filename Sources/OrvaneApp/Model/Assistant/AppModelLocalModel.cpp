// The actions of the model row: download, cancel, install from a file and remove the pinned
// local model.

#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane {

// Does nothing until the assistant side has a manager. On success the engine choice is settled
// before the message appears; on failure the error text itself becomes the message.
void AppModel::downloadModel() {
    if (!assistant_.manager) {
        return;
    }
    // Clears the previous action's result, so that it does not stand beside the new download.
    mutateAssistant([](AssistantState& state) { state.modelMessage.reset(); });
    // The download runs on a thread of its own: it may take long, and the storage pool keeps
    // serving the screens meanwhile.
    runThenApply(
        this, [manager = assistant_.manager] { manager->download(); },
        [this] {
            useLocalModelWhereRulesWork();
            mutateAssistant([](AssistantState& state) {
                state.modelMessage = "Model installed and verified.";
            });
        },
        [this](const std::string& message) {
            mutateAssistant([&message](AssistantState& state) { state.modelMessage = message; });
        });
}

// Calls the manager directly on the caller's thread, so a cancel does not queue behind work in the
// storage pool.
void AppModel::cancelModelDownload() {
    if (assistant_.manager) {
        assistant_.manager->cancelDownload();
    }
}

// No chosen file leaves the state and the last message untouched.
void AppModel::installModelFromFile(const std::optional<std::filesystem::path>& chosen) {
    if (!assistant_.manager || !chosen) {
        return;
    }
    // The work holds its own copy of the path and a share of the manager, because it may run after
    // this call has returned.
    runThenApply(
        this,
        [manager = assistant_.manager, file = *chosen] { manager->installFromLocalFile(file); },
        [this] {
            useLocalModelWhereRulesWork();
            mutateAssistant([](AssistantState& state) {
                state.modelMessage = "Model installed from file and verified.";
            });
        },
        [this](const std::string& message) {
            mutateAssistant([&message](AssistantState& state) { state.modelMessage = message; });
        },
        storagePool_);
}

void AppModel::removeModel() {
    if (!assistant_.manager) {
        return;
    }
    runThenApply(
        this,
        [manager = assistant_.manager, session = assistant_.session] {
            // The session, which may be null, lets go of the model before the manager deletes it.
            if (session) {
                session->unload();
            }
            return manager->remove();
        },
        [this](std::int64_t freed) {
            rebuildAssistant();
            mutateAssistant([freed](AssistantState& state) {
                // A negative count is shown as zero: -1 freed reads the same as 0 freed.
                state.modelMessage =
                    "Model removed, " +
                    Format::bytes(static_cast<double>(std::max<std::int64_t>(freed, 0))) +
                    " freed.";
            });
        },
        [this](const std::string& message) {
            // A removal reports no failure of its own: it freed nothing.
            warnOfFailedWork(message);
            // The assistant is rebuilt after a failure too, since the session may already have
            // been unloaded.
            rebuildAssistant();
            mutateAssistant([](AssistantState& state) {
                state.modelMessage = "Model removed, " + Format::bytes(0) + " freed.";
            });
        },
        storagePool_);
}

void AppModel::useLocalModelWhereRulesWork() {
    // Only the rules engine gives way; any other chosen engine stays as it is.
    if (settings_.decisionsEngine == AIEngine::rules) {
        mutateSettings([](AppSettings& settings) { settings.decisionsEngine = AIEngine::local; });
    }
    settingsChanged();
}

} // namespace orvane
