#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneApp/Model/Storage/HousekeepingRules.hpp"

namespace orvane {

namespace Rules = HousekeepingRules;

// Does real work at most once a minute, and none before onboarding is completed.
void AppModel::housekeeping(const SystemSnapshot& snapshot) {
    const Date now = clock_.now();
    if (!Rules::passDue(now, lastHousekeeping_)) {
        return;
    }
    setLastHousekeeping(now);
    if (!settings_.onboardingCompleted) {
        return;
    }
    startScheduledScanIfDue(snapshot, now);
    notifyOfJunkIfDue(now);
}

// A full scan of the home folder once the user's interval has run out, while the machine is
// fit for a long scan: on power or well charged, and cool.
void AppModel::startScheduledScanIfDue(const SystemSnapshot& snapshot, Date now) {
    if (settings_.scanEveryDays < 1 || index_->scanning() ||
        !(now.secondsSince(launchedAt_) > Rules::launchGuard) || !index_->overview()) {
        return;
    }
    // Only a full scan that finished counts: one cut short (a crash, a logout) leaves fresh
    // roots behind, and must be run again.
    const auto lastFull = index_->overview()->lastFullScan;
    if (!Rules::scanDue(lastFull, now, settings_.scanEveryDays) ||
        !Rules::powerAllowsScan(snapshot.battery) ||
        !Rules::thermalAllowsScan(snapshot.thermal.state)) {
        return;
    }
    services_.audit->record({.actor = AuditActor::system,
                             .action = "scheduled-scan",
                             .target = "home and system data",
                             .outcome = AuditOutcome::started,
                             .detail = Rules::scheduledScanDetail(lastFull, now),
                             .at = now});
    index_->startScan(ScanKind::fullHome);
}

// One notification a day at most when what the rules are sure about reaches the user's
// threshold; it only invites a review.
void AppModel::notifyOfJunkIfDue(Date now) {
    if (!settings_.notificationsEnabled || !(settings_.notifyWhenJunkGB > 0) ||
        cleanup_->modelTask() || cleanup_->proposalsLoading() ||
        !Rules::junkNotificationDue(now, junkNotifiedAt_) || !services_.notifier) {
        return;
    }
    const Rules::SureJunk junk = Rules::sureJunk(cleanup_->proposals());
    if (!Rules::junkReachesThreshold(junk, settings_.notifyWhenJunkGB)) {
        return;
    }
    // Set before the system is asked, so a refusal waits another day too.
    setJunkNotifiedAt(now);
    services_.notifier->post({.identifier = "junk-ready",
                              .title = Rules::junkNotificationTitle(junk),
                              .body = Rules::junkNotificationBody(junk)});
}

} // namespace orvane
