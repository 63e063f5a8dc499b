#pragma once
// An application model over the real backend in a temporary folder: its own data folder and
// main database, the real stores and engines (nothing started), a charge-control manager
// whose daemon places lie in the folder and whose administrator prompt is a fake, and a
// virtual clock. Tests of later model parts build on it.

#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"
#include "OrvaneCharge/ChargeControlManager.hpp"
#include "OrvaneMetrics/Policies/PerformanceProfile.hpp"
#include "Support/FakePrivilegedRunner.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/VirtualClock.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace orvane::testing {

class AppModelFixture {
public:
    AppModelFixture() {
        std::filesystem::create_directories(folder.path() / "home");
        paths.ensure();
    }

    // The places of the charge daemon, below the fixture's folder.
    ChargeControlPaths chargePaths() const {
        return {
            .bundledDaemon = folder.path() / "app" / "kestrin-charged",
            .installedDaemon = folder.path() / "libexec" / "ltd.vorn.kestrin.charged",
            .launchDaemonPlist = folder.path() / "units" / "ltd.vorn.kestrin.charged.service",
            .statusFile = folder.path() / "lib" / "charge-status.json",
            .configDirectory = folder.path() / "lib" / "shared",
            .logFile = folder.path() / "log" / "kestrin-charged.log",
        };
    }

    // Fresh services over the fixture's data folder; the database is opened anew each time,
    // so a second model sees what the first one saved.
    AppModelServices services() {
        AppModelServices made;
        made.paths = paths;
        made.db = Database::open(paths.database());
        made.timeSeries = std::make_shared<TimeSeriesStore>(made.db, clock.dateClock());
        made.audit = std::make_shared<AuditLog>(made.db, clock.dateClock());
        made.alertStore = std::make_shared<AlertStore>(made.db);
        made.settingsStore = std::make_shared<SettingsStore>(made.db);
        const auto settings = made.settingsStore->load();
        made.engine = std::make_shared<MetricsEngine>(
            made.timeSeries, made.alertStore,
            MetricsEngineConfiguration(settings,
                                       PerformanceProfile::builtIn(settings.activeProfile)));
        made.policyEngine = std::make_shared<ProcessPolicyEngine>(
            paths, made.audit,
            ProcessPolicyEngine::Configuration{settings.experimentalThrottlingEnabled, 1800, 0.2,
                                               false},
            ProcessPolicyEngine::FrontmostLookup{}, watchdog);
        made.chargeManager = std::make_shared<ChargeControlManager>(
            chargePaths(), runner, made.audit, true, true, clock.dateClock());
        made.home = (folder.path() / "home").string();
        made.assistant = assistant;
        return made;
    }

    // No pinned model, and cloud keys kept in memory: no test reaches the user's keyring.
    static AssistantServices assistantServices() {
        AssistantServices made;
        made.keychain = SecretStore::inMemory();
        made.userName = "tester";
        return made;
    }

    // The production construction's inputs, every place inside the fixture's folder and the
    // machine an empty one (no battery).
    AppModelServicesSetup setup() const {
        AppModelServicesSetup made;
        made.paths = paths;
        made.home = (folder.path() / "home").string();
        made.chargePaths = chargePaths();
        made.administratorRunner = runner;
        made.machineRoot = folder.path() / "machine";
        made.clock = clock.dateClock();
        made.assistant = assistantServices();
        return made;
    }

    AppModel& model() {
        if (!model_) {
            auto made = services();
            if (adjustServices) {
                adjustServices(made);
            }
            model_ = std::make_unique<AppModel>(std::move(made), clock);
        }
        return *model_;
    }
    // Ends the model (as when the application quits); the services go with it.
    void releaseModel() { model_.reset(); }

    TemporaryFolder folder;
    AppPaths paths{folder.path() / "data" / "Kestrin"};
    VirtualClock clock;
    std::shared_ptr<FakePrivilegedRunner> runner = std::make_shared<FakePrivilegedRunner>();
    // The assistant side of the next model made; tests may set it first.
    AssistantServices assistant = assistantServices();
    // Changes the services of the next model made before it is built.
    std::function<void(AppModelServices&)> adjustServices;
    // The watchdog program the next model's policy engine starts; none by default.
    std::optional<std::filesystem::path> watchdog;

private:
    std::unique_ptr<AppModel> model_;
};

} // namespace orvane::testing
