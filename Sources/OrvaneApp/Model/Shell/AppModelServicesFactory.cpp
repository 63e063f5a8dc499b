#include "OrvaneApp/Model/Shell/AppModelServicesFactory.hpp"

#include "OrvaneAI/Cloud/SecretStore.hpp"
#include "OrvaneApp/Model/Apps/StartupItemSignatures.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/SystemHelper/HelperDriveHealth.hpp"
#include "OrvaneCharge/ChargeControlManager.hpp"
#include "OrvaneCharge/ChargeDaemonDigest.hpp"
#include "OrvaneCharge/PrivilegedShellRunner.hpp"
#include "OrvaneCore/Application/DataFolderError.hpp"
#include "OrvaneCore/Application/QuarantineFolders.hpp"
#include "OrvaneCore/Application/SpaceReserve.hpp"
#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"
#include "OrvaneMetrics/Capability/CapabilityProbe.hpp"
#include "OrvaneMetrics/Engine/MetricsEngineConfiguration.hpp"
#include "OrvaneMetrics/Policies/PerformanceProfile.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"

#include <exception>
#include <utility>

namespace orvane {

namespace {

// The four stores on one database, made in the order the rest of the model relies on.
struct Stores {
    std::shared_ptr<Database> db;
    std::shared_ptr<TimeSeriesStore> timeSeries;
    std::shared_ptr<AuditLog> audit;
    std::shared_ptr<AlertStore> alertStore;
    std::shared_ptr<SettingsStore> settingsStore;
};

Stores storesOn(std::shared_ptr<Database> db, const Clock& clock) {
    Stores stores;
    stores.timeSeries = std::make_shared<TimeSeriesStore>(db, clock);
    stores.audit = std::make_shared<AuditLog>(db, clock);
    stores.alertStore = std::make_shared<AlertStore>(db);
    stores.settingsStore = std::make_shared<SettingsStore>(db);
    stores.db = std::move(db);
    return stores;
}

std::string describe(const std::exception& error) {
    return error.what();
}

} // namespace

AppModelServicesSetup AppModelServicesSetup::standard() {
    AppModelServicesSetup setup;
    setup.paths = AppPaths::defaultPaths();
    setup.home = CapabilityProbe::homeFolder();
    setup.chargePaths = ChargeControlPaths::standard(AppModel::helperURL("kestrin-charged"));
    setup.administratorRunner = std::make_shared<PrivilegedShellRunner>();
    setup.chargeDaemonDigest = std::string(builtChargeDaemonDigest());
    setup.watchdog = AppModel::helperURL("kestrin-watchdog");
    setup.assistant = AssistantServices::standard();
    setup.sysHelper = AppModelServices::SysHelperAccess{SystemHelperService::socketPath()};
    // The startup drive is read by the installed helper where this user may not open it.
    setup.engineEnvironment.storageHealth = [] {
        return StorageHealth::check("/", "/", helperDriveHealth());
    };
    return setup;
}

ProcessPolicyEngine::Configuration appPolicyConfiguration(const AppSettings& settings) {
    return {.experimentalThrottlingEnabled = settings.experimentalThrottlingEnabled,
            .maxThrottleDuration = 1800,
            .throttlePeriod = 0.2,
            .allowSystemBinaries = false};
}

std::string databaseStartupMessage(const std::string& failure) {
    return "Kestrin could not open its database (" + failure +
           "). History and the action log are kept in memory for this session only.";
}

AppModelServices makeAppModelServices(const AppModelServicesSetup& setup) {
    AppModelServices services;
    services.paths = setup.paths;
    services.home = setup.home;
    services.assistant = setup.assistant;

    std::optional<Stores> stores;
    try {
        // The database and the quarantine need no folder of the other parts: an entry in
        // their place must not put the session's history in memory.
        ensureQuarantineFolders(setup.paths);
        try {
            setup.paths.ensure();
        } catch (const DataFolderError&) {
            // An entry in the place of another part's folder concerns only that part.
        }
        std::shared_ptr<Database> database;
        try {
            database = Database::open(setup.paths.database());
        } catch (const std::exception&) {
            // A full volume leaves no room for the journal files; the reserve kept for this
            // day gives it back, so that the quarantine can still be emptied.
            if (!SpaceReserve::volumeIsFull(setup.paths.root) ||
                !SpaceReserve::release(setup.paths.root)) {
                throw;
            }
            database = Database::open(setup.paths.database());
        }
        SpaceReserve::keep(setup.paths.root);
        stores = storesOn(std::move(database), setup.clock);
    } catch (const std::exception& error) {
        // A database that opened but whose stores cannot be set up (a newer schema, a damaged
        // file) is as unusable as one that did not open: the session runs in memory.
        services.startupError = databaseStartupMessage(describe(error));
        stores = storesOn(Database::inMemory(), setup.clock);
    }
    services.db = stores->db;
    services.timeSeries = stores->timeSeries;
    services.audit = stores->audit;
    services.alertStore = stores->alertStore;
    services.settingsStore = stores->settingsStore;

    const AppSettings settings = services.settingsStore->load();
    services.engine = std::make_shared<MetricsEngine>(
        services.timeSeries, services.alertStore,
        MetricsEngineConfiguration(settings, PerformanceProfile::builtIn(settings.activeProfile)),
        setup.engineEnvironment);

    services.policyEngine = std::make_shared<ProcessPolicyEngine>(
        services.paths, services.audit, appPolicyConfiguration(settings),
        ProcessPolicyEngine::FrontmostLookup{}, setup.watchdog);

    // The charge gate here is the battery's own control of charging, not the processor.
    const HardwareInfo hardware = CapabilityProbe::hardware(setup.machineRoot);
    ChargeControlManager::Settings chargeSettings;
    chargeSettings.daemonDigest = setup.chargeDaemonDigest;
    services.chargeManager = std::make_shared<ChargeControlManager>(
        setup.chargePaths, setup.administratorRunner, services.audit,
        PowerSupplyTable::offersChargeControl(setup.machineRoot), hardware.hasBattery, setup.clock,
        std::move(chargeSettings));

    services.administratorRunner = setup.administratorRunner;
    services.sysHelper = setup.sysHelper;
    if (setup.sysHelper) {
        services.host.driveHealthHelper = helperDriveHealth(setup.sysHelper->socketPath);
    }
    services.host.startupSignatures = startupItemSignatures(setup.home);
    services.deleteCloudKeys = [] { return SecretStore(SecretStore::cloudService).deleteAll(); };
    return services;
}

} // namespace orvane
