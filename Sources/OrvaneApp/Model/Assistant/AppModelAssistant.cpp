// The assistant side: the model manager, the local session and the assistant, and following
// the pinned model's state.

#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneStorage/Evidence/EvidenceRevision.hpp"

#include <QPointer>
#include <chrono>

namespace orvane {

namespace {

// How long the state follower waits for a state before it looks at its stop request again.
constexpr std::chrono::milliseconds stateWait{50};

bool isInstalled(const ModelState& state) {
    return state.stateCase == ModelState::Case::installed;
}

} // namespace

void AppModel::startAssistant() {
    const AssistantServices& services = services_.assistant;
    ModelManager::Environment environment;
    environment.physicalMemory = services.physicalMemory;
    environment.supportedProtocolVersion = PromptLibrary::bundled().protocolVersion();
    environment.allowInsecureLocalhost = false;
    auto manager =
        std::make_shared<ModelManager>(services.pinned, paths().root / "Models", environment);
    mutateAssistant([&manager, &services](AssistantState& state) {
        state.manager = manager;
        state.pinned = services.pinned;
    });
    if (assistant_.pinned) {
        EvidenceRevision::set(EvidenceRevision::forModelVersion(assistant_.pinned->version));
    }

    // The start task: the session, the manager's first state read from its folder (off the
    // GUI thread), then the rest on the GUI thread.
    mutateAssistant([&manager, &services](AssistantState& state) {
        state.session =
            services.makeSession(manager, {localContextSize, true, 0}, localIdleUnloadSeconds);
    });
    runThenApply(
        this,
        [manager] {
            manager->refresh();
            return manager->state();
        },
        [this](ModelState first) { assistantStarted(std::move(first)); }, warnOfFailedWork,
        storagePool_);

    const auto client = cloudClient();
    setCloudKeyStored(client && client->hasAPIKey());
    refreshCloudUsage();
}

void AppModel::assistantStarted(ModelState first) {
    mutateAssistant([&first](AssistantState& state) { state.modelState = std::move(first); });
    rebuildAssistant();
    if (!isInstalled(assistant_.modelState)) {
        followModelStates();
        return;
    }
    runThenApply(
        this, [manager = assistant_.manager] { manager->removeOtherVersions(0); },
        [this] {
            refreshProposals(true);
            followModelStates();
        },
        [this](const std::string& message) {
            warnOfFailedWork(message);
            refreshProposals(true);
            followModelStates();
        },
        storagePool_);
}

void AppModel::followModelStates() {
    // The stream's first state is the current one; it is handled like every later one.
    auto subscription = assistant_.manager->stateUpdates();
    modelStateFollower_ =
        std::jthread([subscription, model = QPointer<AppModel>(this)](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                if (auto state = subscription->next(stateWait)) {
                    detail::postToApplication([model, state = std::move(*state)] {
                        if (model) {
                            model->modelStateArrived(state);
                        }
                    });
                }
            }
        });
}

void AppModel::modelStateArrived(const ModelState& state) {
    const bool wasInstalled = isInstalled(assistant_.modelState);
    mutateAssistant([&state](AssistantState& assistant) { assistant.modelState = state; });
    if (wasInstalled != isInstalled(state)) {
        refreshProposals(true);
    }
}

void AppModel::rebuildAssistant() {
    mutateAssistant([](AssistantState& state) {
        state.engine = std::make_shared<const Assistant>(PromptLibrary::bundled(), state.session);
    });
    const auto client = cloudClient();
    setCloudKeyStored(client && client->hasAPIKey());
    refreshCloudUsage();
}

} // namespace orvane
