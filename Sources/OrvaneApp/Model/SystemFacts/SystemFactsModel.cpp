/*
 * Keeps the facts the screens show and runs the two slow operations, switching a start-up item and
 * reading the power log. Both hand copies of what they need to runThenApply; one callback applies
 * the result and another turns an error into a message or an empty list. A switch writes no field
 * itself: it asks for the slow facts again, and the new list arrives through publishStartupItems.
 */
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"

#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneMetrics/SystemHealth/PowerHistory.hpp"
#include "OrvaneMetrics/SystemHealth/StartupItemController.hpp"

#include <utility>

namespace orvane {

SystemFactsModel::SystemFactsModel(std::shared_ptr<AuditLog> audit, HostSystem host,
                                   std::string home, AppClock& clock)
    : audit_(std::move(audit)), host_(std::move(host)), home_(std::move(home)), clock_(clock) {}

SystemFactsModel::~SystemFactsModel() = default;

void SystemFactsModel::publishCapabilities(std::optional<CapabilityReport> capabilities) {
    setCapabilities(std::move(capabilities));
}

void SystemFactsModel::publishStartupItems(std::vector<StartupItem> startupItems) {
    setStartupItems(std::move(startupItems));
}

void SystemFactsModel::publishPowerSummary(std::optional<PowerSummary> powerSummary) {
    setPowerSummary(std::move(powerSummary));
}

void SystemFactsModel::publishEngineFacts(std::optional<StorageHealthReport> storageHealth,
                                          Diagnosis diagnosis) {
    // Storage health goes first, so whoever reacts to the new diagnosis already finds the matching
    // health report.
    setStorageHealth(std::move(storageHealth));
    setDiagnosis(std::move(diagnosis));
}

// The controller runs systemctl (up to ten seconds) or writes the user's autostart copy, so the
// switch happens off the GUI thread; its confirmation is stamped before the work starts, as
// the user's click.
void SystemFactsModel::setStartupItem(const StartupItem& item, bool enabled) {
    UserAuthorization authorization(StartupItemController::scope(item, enabled), false,
                                    clock_.now());
    // The callbacks run after this call has returned, when the reference to the item may no longer
    // hold, so they keep their own copy of the label.
    const std::string label = item.label;
    runThenApply(
        this,
        [audit = audit_, host = host_, home = home_, clock = clock_.dateClock(), item, enabled,
         authorization] {
            StartupItemController controller(audit, host.uid, host.serviceManager, clock, home,
                                             host.root);
            controller.setEnabled(enabled, item, authorization);
        },
        [this, label, enabled] {
            Q_EMIT told(label + " " + (enabled ? "enabled" : "disabled") +
                        ". It takes effect at the next login; you can switch it back here.");
            Q_EMIT slowFactsWanted();
        },
        [this, label](const std::string& error) {
            Q_EMIT toldProblem("Could not change " + label + ": " + error);
            // A failed switch asks for the facts too, since the list must show what the system
            // really holds and not what was clicked.
            Q_EMIT slowFactsWanted();
        });
}

void SystemFactsModel::loadPowerEvents() {
    if (powerEventsLoading_) {
        return;
    }
    setPowerEventsLoading(true);
    runThenApply(
        this,
        [tools = host_.tools] {
            // An unreadable log becomes an empty list, which leaves an absent powerEvents to mean
            // that nothing was loaded yet.
            return PowerHistory::loadDetailedEvents(powerEventLimit, tools)
                .value_or(std::vector<PowerEvent>{});
        },
        [this](std::vector<PowerEvent> events) {
            setPowerEvents(std::move(events));
            setPowerEventsLoading(false);
        },
        [this](const std::string& message) {
            warnOfFailedWork(message);
            setPowerEvents(std::vector<PowerEvent>{});
            // The flag must fall on failure as well, or the check at the top would turn away every
            // later load.
            setPowerEventsLoading(false);
        });
}

} // namespace orvane
