/*
 * Runs a complete application model on a simulated machine and checks what its housekeeping passes
 * do over time. A test adjusts the settings through the services callback, starts the model,
 * injects a storage overview or cleanup proposals, and then moves the simulated time forward. The
 * outcome is read from the audit trail for scheduled scans and from a recording notifier for junk
 * announcements. Injection comes after the start, and the lengths of the runs are chosen so that
 * passes land exactly on the limits of the rules.
 */
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "Support/RecordingNotifier.hpp"
#include "Support/SimulatedMachineModel.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>

namespace orvane {
namespace {

using testing::SimulatedMachine;
using testing::SimulatedMachineModel;

class JunkRecordingNotifier final : public testing::RecordingNotifier {
public:
    // The junk notifications among those posted (alerts of the engine come through here too).
    std::vector<Notification> junk() const {
        std::vector<Notification> found;
        std::copy_if(posted.begin(), posted.end(), std::back_inserter(found),
                     [](const Notification& n) { return n.identifier == "junk-ready"; });
        return found;
    }
};

ScanRootRecord root(ScanKind kind, Date scannedAt) {
    ScanRootRecord record;
    record.kind = kind;
    record.scannedAt = scannedAt;
    return record;
}

// A scheduled scan leaves an audit entry under this category, so an empty list means that none was
// started.
std::vector<AuditEntry> scheduledScans(AppModel& model) {
    return model.audit()->entries(-1, "scheduled-scan");
}

// A scheduled scan starts once the launch guard and the interval have passed, on a machine
// fit for it. Passes come every 60 s (exactly a minute is enough); the one 180 s after launch
// is still inside the guard, the one at 240 s is not.
TEST(AppModelHousekeeping, StartsTheScheduledScanOnlyOnAFitMachine) {
    constexpr double day = 86400;
    struct Case {
        const char* name;
        std::function<void(const SimulatedMachine&)> machine;
        std::optional<std::vector<ScanRootRecord>> roots; // none: no storage overview
        bool onboarded;
        std::optional<std::string> detail; // none: no scan
        // When the last full scan finished: its roots alone do not say it did.
        std::optional<Date> completed = std::nullopt;
    };
    const auto none = [](const SimulatedMachine&) {};
    // The parameters are captured by value, since the returned function is called much later, when
    // the loop reaches its case.
    const auto battery = [](std::optional<int> charge, bool mains) {
        return [=](const SimulatedMachine& machine) { machine.setBattery(charge, mains); };
    };
    // The table needs absolute dates before a model exists, so the launch time is written out here
    // and compared with the machine's own clock in each round.
    const auto start = Date(1'765'000'000);
    // Ages in the table count from this pass, the first one that may scan. Measured from launch, a
    // scan 7 days old would be four minutes older by then and the limit would be missed.
    const auto at240 = start.addingSeconds(240);
    const Case cases[] = {
        {"no battery, no full scan yet", none, std::vector<ScanRootRecord>{}, true,
         "no full scan yet"},
        {"onboarding not completed", none, std::vector<ScanRootRecord>{}, false, std::nullopt},
        {"no storage overview", none, std::nullopt, true, std::nullopt},
        {"battery at 50 % on its own power", battery(50, false), std::vector<ScanRootRecord>{},
         true, std::nullopt},
        {"battery at 51 % on its own power", battery(51, false), std::vector<ScanRootRecord>{},
         true, "no full scan yet"},
        {"battery without a charge value", battery(std::nullopt, false),
         std::vector<ScanRootRecord>{}, true, std::nullopt},
        {"battery at 10 % on the mains", battery(10, true), std::vector<ScanRootRecord>{}, true,
         "no full scan yet"},
        {"serious thermal state", [](const SimulatedMachine& m) { m.overheat("passive"); },
         std::vector<ScanRootRecord>{}, true, std::nullopt},
        {"full scan 6.9 days old", none,
         std::vector<ScanRootRecord>{root(ScanKind::fullHome, at240.addingSeconds(-6.9 * day))},
         true, std::nullopt, at240.addingSeconds(-6.9 * day)},
        {"full volume scan just over 7 days old", none,
         std::vector<ScanRootRecord>{root(ScanKind::fullVolume, at240.addingSeconds(-7 * day - 1)),
                                     root(ScanKind::quick, at240.addingSeconds(-60))},
         true, "last full scan 7 days ago", at240.addingSeconds(-7 * day - 1)},
        {"a full scan cut short a minute ago, none finished", none,
         std::vector<ScanRootRecord>{root(ScanKind::fullHome, at240.addingSeconds(-60))}, true,
         "no full scan yet"},
        {"a full scan cut short a minute ago, the last finished 8 days ago", none,
         std::vector<ScanRootRecord>{root(ScanKind::fullHome, at240.addingSeconds(-60))}, true,
         "last full scan 8 days ago", at240.addingSeconds(-8 * day)},
        {"only newer scans of other kinds", none,
         std::vector<ScanRootRecord>{root(ScanKind::quick, at240.addingSeconds(-60)),
                                     root(ScanKind::developer, at240.addingSeconds(-60)),
                                     root(ScanKind::custom, at240.addingSeconds(-60))},
         true, "no full scan yet"},
    };
    // Each case gets a model of its own, so a scan or a setting from one cannot influence the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedMachineModel live({}, [&](AppModelServices& services) {
            AppSettings settings = services.settingsStore->load();
            settings.onboardingCompleted = c.onboarded;
            // The ages of 6.9 days and of 7 days and a second in the table lie on either side of
            // this interval.
            settings.scanEveryDays = 7;
            settings.notificationsEnabled = false;
            services.settingsStore->save(settings);
        });
        ASSERT_EQ(live.machine.now().secondsSince1970, start.secondsSince1970);
        // Set before the start, so the model finds the machine in this state from its first look.
        c.machine(live.machine);
        live.start();
        testing::finishBackgroundWork(); // the storage side opens and shows its own overview
        std::optional<StorageOverview> overview;
        if (c.roots) {
            overview = StorageOverview{};
            overview->scannedRoots = *c.roots;
            overview->lastFullScan = c.completed;
        }
        // Comes after the drain above, or the storage side's own overview would replace this one.
        // A case without roots passes an empty optional, which stands for no overview at all.
        inject(live.model->index()).setOverview(overview);

        // Covers the passes at 60, 120 and 180 s. None may scan, even in the cases where
        // everything else is fit.
        live.run(180, 60);
        EXPECT_TRUE(scheduledScans(*live.model).empty());
        // Adds the single pass at 240 s, which decides the case.
        live.run(60, 60);

        const auto scans = scheduledScans(*live.model);
        if (!c.detail) {
            EXPECT_TRUE(scans.empty());
            continue;
        }
        // Must hold before the entry is read by index below.
        ASSERT_EQ(scans.size(), 1u);
        EXPECT_EQ(scans[0].actor, AuditActor::system);
        EXPECT_EQ(scans[0].target, "home and system data");
        EXPECT_EQ(scans[0].outcome, AuditOutcome::started);
        EXPECT_EQ(scans[0].detail, *c.detail);
        // The time of the entry ties the scan to the pass at 240 s, not just to some moment before
        // now.
        EXPECT_EQ(scans[0].time.secondsSince1970, at240.secondsSince1970);
        EXPECT_TRUE(live.model->index().scanning());
    }
}

// Makes a proposal that counts as sure junk: it may be selected automatically and contains no
// other proposals.
CleanupProposal sure(std::string id, std::int64_t bytes) {
    CleanupProposal made;
    made.id = id;
    made.path = "/home/ann/" + id;
    made.autoSelectable = true;
    made.size.estimatedReclaimable = bytes;
    return made;
}

// Sure junk that reaches the threshold exactly is announced once; a pass exactly a day later
// stays silent, the next one announces again.
TEST(AppModelHousekeeping, AnnouncesSureJunkAtMostOnceADay) {
    // Shared between the model, which posts to it, and the test, which reads from it.
    const auto notifier = std::make_shared<JunkRecordingNotifier>();
    SimulatedMachineModel live({}, [&](AppModelServices& services) {
        AppSettings settings = services.settingsStore->load();
        settings.onboardingCompleted = true;
        // An interval of 0 turns scheduled scans off, so the passes in this test deal with junk
        // alone.
        settings.scanEveryDays = 0;
        settings.notificationsEnabled = true;
        // The two plain proposals below add up to 600,000,000 + 400,000,000 bytes, which is
        // exactly this threshold.
        settings.notifyWhenJunkGB = 1.0;
        services.settingsStore->save(settings);
        services.notifier = notifier;
    });
    live.start();
    {
        std::vector<CleanupProposal> proposals{sure("a", 600'000'000), sure("b", 400'000'000)};
        auto folder = sure("folder", 5'000'000'000);
        // Keeps the folder out of the sum. If it counted, the notification would speak of
        // 6,000,000,000 bytes and 3 items.
        folder.containsOtherProposals = true;
        proposals.push_back(folder);
        inject(live.model->cleanup()).setProposals(std::move(proposals));
    }

    // The first pass already announces: the guard after launch that delays scans does not apply to
    // junk.
    live.run(60, 60);
    ASSERT_EQ(notifier->junk().size(), 1u);
    EXPECT_EQ(
        notifier->junk()[0],
        (Notification{"junk-ready", Format::bytes(std::int64_t{1'000'000'000}) + " can be freed",
                      "2 items Kestrin is sure about are ready to review. Nothing is "
                      "removed until you confirm."}));

    // The notification went out at 60 s. This step leads to 90 s, the next one to 90 + 86,370 =
    // 86,460 s, which is 60 s plus exactly one day and still too early. The pass after it, at
    // 86,520 s, may announce again.
    live.run(30, 30);       // no pass within the minute
    live.run(86370, 86370); // exactly a day after the notification
    EXPECT_EQ(notifier->junk().size(), 1u);
    live.run(60, 60);
    EXPECT_EQ(notifier->junk().size(), 2u);
    EXPECT_TRUE(scheduledScans(*live.model).empty()); // scans are off
}

} // namespace
} // namespace orvane
