#pragma once

#include "OrvaneAI/Cloud/CloudClient.hpp"
#include "OrvaneAI/Cloud/CloudUsageMeter.hpp"
#include "OrvaneApp/Model/Assistant/AssistantServices.hpp"
#include "OrvaneApp/Model/Assistant/AssistantState.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"

#include <QObject>
#include <QThreadPool>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace orvane {

class AppClock;
struct AppSettings;

// The assistant area of the application model: the pinned local model with its manager,
// session and assistant, the cloud key of the configured endpoint and the cloud tokens used.
// Owned by `AppModel`, which tells its outcomes and rebuilds the clean-up list when the
// decider may have changed; lives on the GUI thread. Screens read the fields and call the
// operations; only the area writes the fields, and `AssistantStateInjection` for tests and
// renders.
class AssistantModel : public QObject {
    Q_OBJECT
    friend class AssistantStateInjection;

    // Every write notifies: the state holds handles without a meaningful equality.
    ORVANE_OBSERVED_READONLY(AssistantState, state, State, AlwaysNotify)
    ORVANE_OBSERVED_READONLY(bool, cloudKeyStored, CloudKeyStored, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::int64_t, cloudTokensUsed, CloudTokensUsed, CompareEqual)

public:
    // The local model session: its context, and the quiet time after which it unloads.
    static constexpr std::int64_t localContextSize = 4096;
    static constexpr double localIdleUnloadSeconds = 120;
    // What the open panel of installModelFromFile says.
    static constexpr const char* modelFilePrompt =
        "Choose the model file for this Kestrin version. It is checked against the built-in "
        "checksum.";

    // `modelsFolder` holds the local models and `usageFile` the token meter; `settings` reads
    // the model's current settings; `home` is redacted from what goes to the cloud. `clock`
    // must outlive the area.
    AssistantModel(AssistantServices services, std::filesystem::path modelsFolder,
                   std::filesystem::path usageFile, std::string home, AppClock& clock,
                   std::function<const AppSettings&()> settings);
    ~AssistantModel() override;

    // Where the area's file work runs; tests hold work back with a pool of their own. The pool
    // must outlive the work it is given.
    void setWorkPool(QThreadPool* pool) { workPool_ = pool; }

    // Builds the assistant side once, at launch: the model manager over the pinned model, the
    // evidence revision for its version, then in the background the local session, the
    // manager's state, the removal of older versions and the following of its states.
    void start();
    // After a settings change or a removal: a new assistant over the session, and the key and
    // usage of the endpoint now configured.
    void rebuild();

    // The runtime is linked, a pinned model is known and it is installed.
    bool localModelReady() const;
    // The cloud token meter on the usage file, made on first use.
    const std::shared_ptr<CloudUsageMeter>& cloudUsage() const;
    // The cloud client of the current settings, made afresh on every call; none when no
    // endpoint is configured.
    std::optional<CloudClient> cloudClient() const;
    // Whether the cloud's token limit leaves room; a limit of 0 never applies.
    bool cloudWithinLimit() const;
    // Sets `cloudTokensUsed` to the tokens of the current limit period.
    void refreshCloudUsage();

    // Stores `key`, trimmed, for the configured endpoint, or removes the endpoint's key for
    // none or a blank text; then `cloudKeyStored` says whether one is stored and the decider
    // may have changed. A key that cannot be stored (no endpoint, an endpoint that is not
    // https nor http to this computer, no keyring) is refused with a sentence that never holds
    // the key.
    void saveCloudKey(const std::optional<std::string>& key);
    // The actions of the model row; each returns at once, the manager's work runs elsewhere
    // and its outcome lands in `state().modelMessage`. Nothing before the area started.
    void downloadModel();
    void cancelModelDownload();
    // Installs `chosen`, the file the user picked in the open panel (nothing when the panel
    // was cancelled), after checking it against the pinned size and digest.
    void installModelFromFile(const std::optional<std::filesystem::path>& chosen);
    void removeModel();
    // Removes the configured endpoint's cloud key, then unloads and deletes every installed
    // model version (nothing of that before the area started); the token meter stays.
    void deleteAssistantData();

Q_SIGNALS:
    // A refusal to tell, in the general area.
    void toldProblem(const std::string& message);
    // The cloud key changed or a cloud pass ended: the clean-up decider is to be checked.
    void deciderMayHaveChanged();
    // The local model became installed or stopped being so: the clean-up list is rebuilt.
    void localModelChanged();
    // A model was installed by the user: the rules give way to the local model.
    void localModelInstalled();

private:
    // The start task's steps after the session exists: the manager's first state, the
    // removal of older versions, then following the manager's states.
    void started(ModelState first);
    void followModelStates();
    void modelStateArrived(const ModelState& state);
    void installed(const std::string& message);
    void showModelMessage(const std::string& message);

    AssistantServices services_;
    std::filesystem::path modelsFolder_;
    std::filesystem::path usageFile_;
    std::string home_;
    AppClock& clock_;
    std::function<const AppSettings&()> settings_;
    QThreadPool* workPool_ = QThreadPool::globalInstance();
    // Made on first use, also by const readers.
    mutable std::shared_ptr<CloudUsageMeter> cloudUsage_;
    // Relays the manager's states to the GUI thread until the area goes.
    std::jthread modelStateFollower_;
};

} // namespace orvane
