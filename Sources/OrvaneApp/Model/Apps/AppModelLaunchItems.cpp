/*
 * Switches launch items and loads the power history, both through runThenApply: the work uses
 * captured copies, and the model is changed only in the callbacks that follow.
 */
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneMetrics/SystemHealth/LaunchItemController.hpp"
#include "OrvaneMetrics/SystemHealth/PowerHistory.hpp"

#include <utility>

namespace orvane {

// The controller runs systemctl (up to ten seconds) or writes the user's autostart copy, so the
// switch happens off the GUI thread; its confirmation is stamped before the work starts, as
// the user's click.
void AppModel::setLaunchItem(const LaunchItem& item, bool enabled) {
    // The scope covers both the item and the direction, so a confirmation to enable is not one to
    // disable.
    UserAuthorization authorization(LaunchItemController::scope(item, enabled), false,
                                    clock_.now());
    const std::string label = item.label;
    auto refreshList = [this] { refreshSlowFacts(); };
    runThenApply(
        this,
        [audit = services_.audit, host = services_.host, home = services_.home,
         clock = clock_.dateClock(), item, enabled, authorization] {
            // Built inside the work from captured values, so the work does not read the model.
            LaunchItemController controller(audit, host.uid, host.serviceManager, clock, home,
                                            host.root);
            controller.setEnabled(enabled, item, authorization);
        },
        [this, label, enabled, refreshList] {
            tell(ActionArea::apps,
                 label + " " + (enabled ? "enabled" : "disabled") +
                     ". It takes effect at the next login; you can switch it back "
                     "here.");
            refreshList();
        },
        [this, label, refreshList](const std::string& error) {
            tellProblem(ActionArea::apps, "Could not change " + label + ": " + error);
            // The list is read again after a failure too, so it shows the item's actual state.
            refreshList();
        });
}

void AppModel::loadPowerEvents() {
    // One load at a time: a call during a running load is dropped, not queued.
    if (powerEventsLoading_) {
        return;
    }
    setPowerEventsLoading(true);
    runThenApply(
        this,
        [tools = services_.host.tools] {
            // No result becomes an empty list, the same as a history without events.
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
            // Cleared on failure as well; left set, it would make the check at the top turn away
            // every later load.
            setPowerEventsLoading(false);
        });
}

} // namespace orvane
