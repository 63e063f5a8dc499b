// The assistant area: the model manager, the local session and the assistant, and following
// the pinned model's state.

#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"

#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Records/AppSettings.hpp"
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

// Only stores its parts. The manager, session and assistant stay null until start() and its
// follow-up steps set them.
AssistantModel::AssistantModel(AssistantServices services, std::filesystem::path modelsFolder,
                               std::filesystem::path usageFile, std::string home, AppClock& clock,
                               std::function<const AppSettings&()> settings)
    : services_(std::move(services)), modelsFolder_(std::move(modelsFolder)),
      usageFile_(std::move(usageFile)), home_(std::move(home)), clock_(clock),
      settings_(std::move(settings)) {}

// The follower thread is the last member declared, so it goes first: its destructor requests a
// stop and joins while the other members still exist.
AssistantModel::~AssistantModel() = default;

void AssistantModel::start() {
    ModelManager::Environment environment;
    environment.physicalMemory = services_.physicalMemory;
    environment.supportedProtocolVersion = PromptLibrary::bundled().protocolVersion();
    environment.allowInsecureLocalhost = false;
    auto manager = std::make_shared<ModelManager>(services_.pinned, modelsFolder_, environment);
    // The manager is published before its state has been read, so the model actions already pass
    // their manager check while the first refresh is running.
    mutateState([this, &manager](AssistantState& state) {
        state.manager = manager;
        state.pinned = services_.pinned;
    });
    // Without a pinned model the evidence revision is left as it was.
    if (state_.pinned) {
        EvidenceRevision::set(EvidenceRevision::forModelVersion(state_.pinned->version));
    }

    // The start task: the session, the manager's first state read from its folder (off the
    // GUI thread), then the rest on the GUI thread.
    mutateState([this, &manager](AssistantState& state) {
        state.session =
            services_.makeSession(manager, {localContextSize, true, 0}, localIdleUnloadSeconds);
    });
    // The session is set before this work is queued, because started() calls rebuild(), which
    // hands the session to the new assistant.
    runThenApply(
        this,
        [manager] {
            manager->refresh();
            return manager->state();
        },
        [this](ModelState first) { started(std::move(first)); }, warnOfFailedWork, workPool_);

    // Key and usage do not depend on the model, so they are filled in without waiting for the
    // refresh.
    const auto client = cloudClient();
    setCloudKeyStored(client && client->hasAPIKey());
    refreshCloudUsage();
}

void AssistantModel::started(ModelState first) {
    mutateState([&first](AssistantState& state) { state.modelState = std::move(first); });
    rebuild();
    if (!isInstalled(state_.modelState)) {
        followModelStates();
        return;
    }
    // Older versions go before following begins. Both outcomes then continue alike, so a failed
    // removal costs a warning but not the state updates.
    runThenApply(
        this, [manager = state_.manager] { manager->removeOtherVersions(0); },
        [this] {
            // Sent by hand: the installed state is already stored, so a first followed state that
            // is also installed would count as no change in modelStateArrived().
            Q_EMIT localModelChanged();
            followModelStates();
        },
        [this](const std::string& message) {
            warnOfFailedWork(message);
            Q_EMIT localModelChanged();
            followModelStates();
        },
        workPool_);
}

void AssistantModel::followModelStates() {
    // The stream's first state is the current one; it is handled like every later one.
    auto subscription = state_.manager->stateUpdates();
    // The thread shares the subscription and never touches the area itself; it only carries the
    // guarded pointer into the posted task.
    modelStateFollower_ = std::jthread(
        [subscription, area = QPointer<AssistantModel>(this)](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                // An empty result only leads back to the stop check.
                if (auto state = subscription->next(stateWait)) {
                    detail::postToApplication([area, state = std::move(*state)] {
                        // Tested when the task runs, as the area may have gone after the state was
                        // posted.
                        if (area) {
                            area->modelStateArrived(state);
                        }
                    });
                }
            }
        });
}

void AssistantModel::modelStateArrived(const ModelState& state) {
    // Read before the state is overwritten. Moving between two states that are both not installed
    // stores the new one but sends no signal.
    const bool wasInstalled = isInstalled(state_.modelState);
    mutateState([&state](AssistantState& assistant) { assistant.modelState = state; });
    if (wasInstalled != isInstalled(state)) {
        Q_EMIT localModelChanged();
    }
}

void AssistantModel::rebuild() {
    mutateState([](AssistantState& state) {
        // The assistant takes the session held at this moment, which may be null.
        state.engine = std::make_shared<const Assistant>(PromptLibrary::bundled(), state.session);
    });
    const auto client = cloudClient();
    setCloudKeyStored(client && client->hasAPIKey());
    refreshCloudUsage();
}

bool AssistantModel::localModelReady() const {
    return state_.runtimeLinked && state_.pinned &&
           state_.modelState.stateCase == ModelState::Case::installed;
}

} // namespace orvane
