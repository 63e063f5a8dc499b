#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/Charge/ChargeModel.hpp"
#include "OrvaneApp/Model/Life/AlertGrouping.hpp"
#include "OrvaneApp/Model/Life/AlertRelevance.hpp"

#include <algorithm>

namespace orvane {

namespace {

// The newest undismissed alerts of the store; none when it cannot be read.
std::vector<SystemAlert> recentAlerts(AlertStore& store) {
    try {
        return store.recent(AppModel::alertListLimit, false);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void AppModel::refreshAlerts() {
    const Date now = clock_.now();
    const Date since = now.addingSeconds(-alertListSpan);
    auto recent = recentAlerts(*services_.alertStore);
    std::erase_if(recent, [since](const SystemAlert& alert) { return alert.createdAt < since; });
    auto listed = newestOfEachGroup(std::move(recent));
    std::erase_if(listed,
                  [this, now](const SystemAlert& alert) { return !stillRelevant(alert, now); });
    setActiveAlerts(std::move(listed));
}

bool AppModel::stillRelevant(const SystemAlert& alert, Date now) const {
    const SystemSnapshot latest = snapshot_;
    return alertStillRelevant(alert, now,
                              {.snapshot = latest,
                               .diskLowPercent = settings_.alertOnDiskLowPercent,
                               .chargeState = charge_->chargeState()});
}

void AppModel::dismiss(const SystemAlert& alert) {
    auto& store = *services_.alertStore;
    const std::string group = alertGroup(alert);
    for (const auto& other : recentAlerts(store)) {
        if (other.id != alert.id && alertGroup(other) == group) {
            try {
                store.dismiss(other.id);
            } catch (const std::exception&) {
                // One alert that stays undismissed must not keep the others listed.
            }
        }
    }
    try {
        store.dismiss(alert.id);
    } catch (const std::exception&) {
        // The list below shows whatever the store still holds.
    }
    refreshAlerts();
}

void AppModel::alertArrived(const SystemAlert& alert) {
    refreshAlerts();
    if (stillRelevant(alert, clock_.now()) && settings_.notificationsEnabled) {
        notify(alert);
    }
}

void AppModel::notify(const SystemAlert& alert) {
    if (!services_.notifier) {
        return;
    }
    if (!alertKindMayNotify(alert.kind, settings_.alertOnThermalPressure,
                            settings_.alertOnMemoryPressure)) {
        return;
    }
    // The alert's id names the notification, so one alert is one notification; a server
    // that refuses or is missing leaves nothing to do.
    services_.notifier->post({.identifier = alert.id, .title = alert.title, .body = alert.message});
}

} // namespace orvane
