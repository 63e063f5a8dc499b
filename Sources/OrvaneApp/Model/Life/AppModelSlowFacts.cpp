/*
 * Gathers the slowly changing facts away from the GUI thread and publishes them to the model in
 * two stages: first capabilities, charge state, launch items and power, then the storage health
 * and diagnosis that the engine supplies. The first stage may also start putting back a charge
 * limit whose configuration file has disappeared, and reacts to a change in full disk access. The
 * caller's callback runs once the second stage ends, or as soon as the first one fails.
 */
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneMetrics/Capability/FullDiskAccess.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <variant>

namespace orvane {

namespace {

// The sentence after a put-back: the limit as the settings hold it, a multiple of 5.
std::string putBackMessage(std::int64_t ceiling, std::int64_t limit) {
    // Integer division drops the remainder, so a limit of 83 is shown as 80 and 95 stays 95.
    const std::int64_t shown = ceiling < 50 ? 0 : limit / 5 * 5;
    return "The charge limit had been removed by something outside Kestrin; it is set back to " +
           std::to_string(shown) + "%.";
}

// Carries both engine answers back together, so that they are published in one step.
struct EngineFacts {
    std::optional<StorageHealthReport> storageHealth;
    Diagnosis diagnosis;
};

// What a put-back came to; the configuration is the one written.
struct PutBack {
    // `serviceStopped` means the second look found the service no longer controllable, `failed`
    // that the write or the reading back threw. Only `restored` carries a filled configuration.
    enum class Outcome { serviceStopped, restored, failed } outcome;
    ChargeConfig config;
};

} // namespace

void AppModel::refreshSlowFacts(std::function<void()> done) {
    SlowFactsRequest request{
        .readUndocumentedSensors = settings_.readUndocumentedSensors,
        .battery = snapshot_.battery.isPresent ? std::optional(snapshot_.battery) : std::nullopt,
        .chargeManager = services_.chargeManager,
        .home = services_.home,
        .host = services_.host,
        .clock = clock_.dateClock(),
    };
    // Shared, so that a failed gathering still ends the caller's wait.
    auto finished = std::make_shared<std::function<void()>>(std::move(done));
    // The request holds copies of the settings and snapshot values, so the work does not read the
    // model's fields while the GUI thread may change them.
    runThenApply(
        this, [request = std::move(request)] { return gatherSlowFacts(request); },
        [this, finished](SlowFacts facts) { publishSlowFacts(std::move(facts), *finished); },
        [finished](const std::string& message) {
            warnOfFailedWork(message);
            if (*finished) {
                (*finished)();
            }
        });
}

void AppModel::publishSlowFacts(SlowFacts facts, std::function<void()> done) {
    setCapabilities(std::move(facts.capabilities));
    setChargeLimitStatus(std::move(facts.chargeLimitStatus));
    // Passed without a move, because the put-back check below still reads the same state.
    setChargeState(facts.chargeState);
    setChargeConfig(std::move(facts.chargeConfig));
    if (chargeLimitPutBackWanted(facts.chargeState)) {
        putBackChargeLimit();
    }
    setLaunchItems(std::move(facts.launchItems));
    setPowerSummary(std::move(facts.powerSummary));
    // The gathered answer only triggers the refresh, which asks again and changes the stored flag
    // itself.
    if (facts.fullDiskAccessGranted != fullDiskAccessGranted_) {
        refreshFullDiskAccess();
    }
    // The engine answers on its own queue, which a sampling pass may hold for a while.
    runThenApply(
        this,
        [engine = services_.engine] {
            EngineFacts engineFacts{.storageHealth = engine->storageHealth(), .diagnosis = {}};
            engineFacts.diagnosis = engine->diagnosis();
            return engineFacts;
        },
        [this, done](EngineFacts engineFacts) {
            setStorageHealth(std::move(engineFacts.storageHealth));
            setDiagnosis(std::move(engineFacts.diagnosis));
            refreshAlerts();
            if (done) {
                done();
            }
        },
        [this, done](const std::string& message) {
            // The earlier health report and diagnosis stay in place. The alerts are still
            // refreshed and the caller is still told, so a failing engine leaves nobody waiting.
            warnOfFailedWork(message);
            refreshAlerts();
            if (done) {
                done();
            }
        });
}

// Wanted only when the service can be controlled, no other charge work or uninstall is under way,
// no earlier put-back is marked as failed and the configuration file is gone. The running flag
// keeps a second refresh from starting another write beside the first.
bool AppModel::chargeLimitPutBackWanted(const ChargeControlState& state) const {
    if (!state.isControllable() || chargeBusy_ || uninstalling_ || chargeRestoreFailed_ ||
        chargePutBackRunning_) {
        return false;
    }
    std::error_code error;
    // With the error code `exists` does not throw; a path that cannot be checked counts as
    // missing.
    return !std::filesystem::exists(
        services_.chargeManager->paths().configDirectory / "charge.conf", error);
}

// The second look at the service and the write run off the GUI thread: both may start the
// daemon's probe, a child process.
void AppModel::putBackChargeLimit() {
    chargePutBackRunning_ = true;
    const std::int64_t ceiling = settings_.chargeCeilingPercent;
    // The written limit is capped at 95: a ceiling of 100 becomes 95, one of 80 stays 80.
    const std::int64_t limit = std::min<std::int64_t>(ceiling, 95);
    // The scope is made from the same limit that is handed to `setLimit` below, so the two must
    // change together.
    UserAuthorization authorization(ChargeControlManager::scope(limit), false, clock_.now());
    runThenApply(
        this,
        [manager = services_.chargeManager, limit, authorization] {
            // Time has passed since the facts were gathered, so the service may have stopped
            // meanwhile. That outcome sets no failure flag, and a later refresh may try again.
            if (!manager->state().isControllable()) {
                return PutBack{PutBack::Outcome::serviceStopped, {}};
            }
            try {
                // Nobody asked for this write: the audit names the system as its actor.
                manager->setLimit(limit, false, authorization, AuditActor::system);
                return PutBack{PutBack::Outcome::restored, manager->currentConfig()};
            } catch (const std::exception&) {
                // The exception becomes a result here, so that the apply step can set the failure
                // flag; the error handler at the end only logs and clears the running flag.
                return PutBack{PutBack::Outcome::failed, {}};
            }
        },
        [this, ceiling, limit](PutBack result) {
            chargePutBackRunning_ = false;
            switch (result.outcome) {
            case PutBack::Outcome::serviceStopped:
                break;
            case PutBack::Outcome::restored:
                setChargeConfig(std::move(result.config));
                tell(ActionArea::battery, putBackMessage(ceiling, limit));
                break;
            case PutBack::Outcome::failed:
                // This flag blocks further automatic attempts for as long as it is set, so a
                // failing write is not repeated at each refresh.
                setChargeRestoreFailed(true);
                break;
            }
        },
        [this](const std::string& message) {
            chargePutBackRunning_ = false;
            warnOfFailedWork(message);
        });
}

// Acts only on a change, so repeated calls cost one check. Newly granted access withdraws the
// prompt, retries the folders that could not be read and refreshes the proposals; lost access
// changes just the flag.
void AppModel::refreshFullDiskAccess() {
    const bool granted = FullDiskAccess::isGranted(services_.home);
    if (granted == fullDiskAccessGranted_) {
        return;
    }
    setFullDiskAccessGranted(granted);
    if (granted) {
        setFullDiskAccessPrompt(false);
        retryUnreadableFolders();
        // A scan already running is left alone rather than joined by a second one.
        if (!storage_.scanning) {
            startScan(ScanKind::quick);
        }
        refreshProposals(true);
    }
}

void AppModel::completeOnboarding() {
    // The flag is set before `settingsChanged` is called, so whatever that does already sees
    // onboarding as completed.
    mutateSettings([](AppSettings& settings) { settings.onboardingCompleted = true; });
    settingsChanged();
    systemHelperStateMayHaveChanged();
}

} // namespace orvane
