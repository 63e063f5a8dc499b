/*
 * Keeps the list of active alerts in step with the store and decides which new alerts reach the
 * desktop. `refreshAlerts` rebuilds the list whole from the store, and both a dismissal and an
 * arriving alert go through it; `stillRelevant` is the shared test for the list and for a
 * notification. The Activity alerts are picked from that finished list, so they are only as
 * current as its last rebuild.
 */
#include "OrvaneApp/Model/Live/AlertGrouping.hpp"
#include "OrvaneApp/Model/Live/AlertRelevance.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/Notifier.hpp"
#include "OrvaneCore/Records/AppSettings.hpp"
#include "OrvaneCore/Stores/AlertStore.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <string_view>

namespace orvane {

namespace {

// The alert kinds the Activity section shows, matched as prefixes.
constexpr std::array<std::string_view, 5> activityAlertKinds = {
    "runaway-cpu", "memory-growth", "memory-pressure", "high-power", "thermal-sustained"};

// The newest undismissed alerts of the store; none when it cannot be read.
std::vector<SystemAlert> recentAlerts(AlertStore& store) {
    try {
        return store.recent(LiveModel::alertListLimit, false);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void LiveModel::refreshAlerts() {
    // One clock reading serves both the cutoff and the relevance test. With now at 100000 s the
    // cutoff is 13600 s, and an alert raised exactly then stays, since only earlier ones go.
    const Date now = clock_.now();
    const Date since = now.addingSeconds(-alertListSpan);
    auto recent = recentAlerts(*alertStore_);
    std::erase_if(recent, [since](const SystemAlert& alert) { return alert.createdAt < since; });
    auto listed = newestOfEachGroup(std::move(recent));
    // Relevance is judged after grouping: when the newest alert of a group no longer applies, the
    // whole group leaves the list rather than an older alert taking its place.
    std::erase_if(listed,
                  [this, now](const SystemAlert& alert) { return !stillRelevant(alert, now); });
    for (auto& alert : listed) {
        alert = withLatestFigures(std::move(alert), snapshot_, settings_().alertOnDiskLowPercent);
    }
    setActiveAlerts(std::move(listed));
}

bool LiveModel::stillRelevant(const SystemAlert& alert, Date now) const {
    const SystemSnapshot latest = snapshot_;
    return alertStillRelevant(alert, now,
                              {.snapshot = latest,
                               .diskLowPercent = settings_().alertOnDiskLowPercent,
                               .chargeState = chargeState_()});
}

void LiveModel::dismiss(const SystemAlert& alert) {
    auto& store = *alertStore_;
    const std::string group = alertGroup(alert);
    for (const auto& other : recentAlerts(store)) {
        // The alert itself is left to the call after the loop, so its dismissal is tried even when
        // the store cannot be read or it is no longer among the newest.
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
    // Comes last because `alert` may be an element of `activeAlerts`, which this call replaces.
    refreshAlerts();
}

void LiveModel::alertArrived(const SystemAlert& alert) {
    refreshAlerts();
    if (stillRelevant(alert, clock_.now()) && settings_().notificationsEnabled) {
        notify(alert);
    }
}

void LiveModel::notify(const SystemAlert& alert) {
    if (!notifier_) {
        return;
    }
    const AppSettings& settings = settings_();
    if (!alertKindMayNotify(alert.kind, settings.alertOnThermalPressure,
                            settings.alertOnMemoryPressure)) {
        return;
    }
    // The alert's id names the notification, so one alert is one notification; a server
    // that refuses or is missing leaves nothing to do.
    notifier_->post({.identifier = alert.id, .title = alert.title, .body = alert.message});
}

std::vector<SystemAlert> LiveModel::activityAlerts() const {
    std::vector<SystemAlert> alerts;
    std::copy_if(activeAlerts_.begin(), activeAlerts_.end(), std::back_inserter(alerts),
                 [](const SystemAlert& alert) {
                     // A prefix match, so a kind with more text after "high-power" still counts;
                     // copying keeps the list's order.
                     return std::any_of(activityAlertKinds.begin(), activityAlertKinds.end(),
                                        [&](std::string_view kind) {
                                            return std::string_view(alert.kind).starts_with(kind);
                                        });
                 });
    return alerts;
}

} // namespace orvane
