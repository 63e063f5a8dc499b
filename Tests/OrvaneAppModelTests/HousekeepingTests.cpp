#include "Support/LiveModel.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::LiveModel;
using testing::SimulatedMachine;

ScanRootRecord root(ScanKind kind, Date scannedAt) {
    ScanRootRecord record;
    record.kind = kind;
    record.scannedAt = scannedAt;
    return record;
}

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
    };
    const auto none = [](const SimulatedMachine&) {};
    const auto battery = [](std::optional<int> charge, bool mains) {
        return [=](const SimulatedMachine& machine) { machine.setBattery(charge, mains); };
    };
    const auto start = Date(1'765'000'000);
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
         true, std::nullopt},
        {"full volume scan just over 7 days old", none,
         std::vector<ScanRootRecord>{root(ScanKind::fullVolume, at240.addingSeconds(-7 * day - 1)),
                                     root(ScanKind::quick, at240.addingSeconds(-60))},
         true, "last full scan 7 days ago"},
        {"only newer scans of other kinds", none,
         std::vector<ScanRootRecord>{root(ScanKind::quick, at240.addingSeconds(-60)),
                                     root(ScanKind::developer, at240.addingSeconds(-60)),
                                     root(ScanKind::custom, at240.addingSeconds(-60))},
         true, "no full scan yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveModel live({}, [&](AppModelServices& services) {
            AppSettings settings = services.settingsStore->load();
            settings.onboardingCompleted = c.onboarded;
            settings.scanEveryDays = 7;
            settings.notificationsEnabled = false;
            services.settingsStore->save(settings);
        });
        ASSERT_EQ(live.machine.now().secondsSince1970, start.secondsSince1970);
        c.machine(live.machine);
        live.start();
        testing::finishBackgroundWork(); // the storage side opens and shows its own overview
        live.model->mutateStorage([&](StorageState& storage) {
            storage.overview.reset();
            if (c.roots) {
                storage.overview = StorageOverview{};
                storage.overview->scannedRoots = *c.roots;
            }
        });

        live.run(180, 60);
        EXPECT_TRUE(scheduledScans(*live.model).empty());
        live.run(60, 60);

        const auto scans = scheduledScans(*live.model);
        if (!c.detail) {
            EXPECT_TRUE(scans.empty());
            continue;
        }
        ASSERT_EQ(scans.size(), 1u);
        EXPECT_EQ(scans[0].actor, AuditActor::system);
        EXPECT_EQ(scans[0].target, "home and system data");
        EXPECT_EQ(scans[0].outcome, AuditOutcome::started);
        EXPECT_EQ(scans[0].detail, *c.detail);
        EXPECT_EQ(scans[0].time.secondsSince1970, at240.secondsSince1970);
        EXPECT_TRUE(live.model->storage().scanning);
    }
}

} // namespace
} // namespace orvane
