/*
 * Gathers facts that take too long for the GUI thread and hands them to the models that show them,
 * in two rounds. The first reads the machine and publishes the result; only then does the second
 * ask the metrics engine, and the caller's callback waits for the end of that one. If the first
 * round fails, the callback runs right after the warning. A changed full disk access answer is
 * acted on between the two.
 */
#include "OrvaneApp/Model/Charge/ChargeModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneApp/Model/SystemFacts/SlowFacts.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneMetrics/Capability/FullDiskAccess.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <variant>

namespace orvane {

namespace {

struct EngineFacts {
    std::optional<StorageHealthReport> storageHealth;
    Diagnosis diagnosis;
};

} // namespace

void AppModel::refreshSlowFacts(std::function<void()> done) {
    const BatterySnapshot& battery = live_->snapshot().battery;
    // The battery reading is copied out of the live snapshot here, so the work holds no reference
    // into it while it runs; without a battery the request carries none.
    SlowFactsRequest request{
        .readUndocumentedSensors = settings_.readUndocumentedSensors,
        .battery = battery.isPresent ? std::optional(battery) : std::nullopt,
        .chargeManager = services_.chargeManager,
        .home = services_.home,
        .host = services_.host,
        .clock = clock_.dateClock(),
    };
    // Shared, so that a failed gathering still ends the caller's wait.
    auto finished = std::make_shared<std::function<void()>>(std::move(done));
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
    systemFacts_->publishCapabilities(std::move(facts.capabilities));
    charge_->publishFacts(std::move(facts.chargeLimitStatus), facts.chargeState,
                          std::move(facts.chargeConfig));
    systemFacts_->publishStartupItems(std::move(facts.startupItems));
    systemFacts_->publishPowerSummary(std::move(facts.powerSummary));
    // The gathered answer is only a hint, because the call probes again. If the gathering saw
    // access granted, the stored flag is false and the new probe says false, nothing changes.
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
            systemFacts_->publishEngineFacts(std::move(engineFacts.storageHealth),
                                             std::move(engineFacts.diagnosis));
            live_->refreshAlerts();
            if (done) {
                done();
            }
        },
        [this, done](const std::string& message) {
            warnOfFailedWork(message);
            // The first round's facts stay published when the engine fails; the alerts are still
            // reloaded and the caller's wait still ends.
            live_->refreshAlerts();
            if (done) {
                done();
            }
        });
}

// Acts only when the answer differs from the stored flag, so repeated calls start no further
// scans. Losing access just updates the flag.
void AppModel::refreshFullDiskAccess() {
    const bool granted = FullDiskAccess::isGranted(services_.home);
    if (granted == fullDiskAccessGranted_) {
        return;
    }
    // Set before the scan is started, since scanExclusions() reads this flag and leaves out the
    // protected locations while it is false and folders are not asked for one by one.
    setFullDiskAccessGranted(granted);
    if (granted) {
        setFullDiskAccessPrompt(false);
        index_->retryUnreadableFolders();
        if (!index_->scanning()) {
            index_->startScan(ScanKind::quick);
        }
        cleanup_->refreshProposals(true);
    }
}

void AppModel::completeOnboarding() {
    // The flag is stored first, so that settingsChanged() already finds onboarding completed.
    mutateSettings([](AppSettings& settings) { settings.onboardingCompleted = true; });
    settingsChanged();
    quarantine_->refreshSysHelperState();
}

} // namespace orvane
