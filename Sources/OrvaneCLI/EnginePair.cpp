#include "OrvaneCLI/EnginePair.hpp"

#include "OrvaneAssistantData/NoStorageProvider.hpp"
#include "OrvaneCharge/ChargeDaemonDigest.hpp"
#include "OrvaneCharge/PrivilegedShellRunner.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"
#include "OrvaneMetrics/Capability/CapabilityProbe.hpp"
#include "Platform/StartedProgram.hpp"

#include <filesystem>

namespace orvane::cli {

ChargeControlManager chargeManager() {
    const HardwareInfo hardware = CapabilityProbe::hardware();
    // Beside the path the tool was started by, so a link to the tool finds the daemon beside
    // the link; without an absolute start path there is no daemon rather than one in the
    // current folder.
    const auto started = platform::startedProgramPath();
    auto paths = ChargeControlPaths::standard(
        started ? ChargeControlPaths::bundledDaemonBeside(*started) : std::filesystem::path());
    // The hardware gate here is the battery's own charge control, not the processor.
    ChargeControlManager::Settings settings;
    settings.daemonDigest = std::string(builtChargeDaemonDigest());
    return ChargeControlManager(std::move(paths), std::make_shared<PrivilegedShellRunner>(),
                                nullptr, PowerSupplyTable::offersChargeControl(),
                                hardware.hasBattery, systemClock(), std::move(settings));
}

MetricsEngineConfiguration shortRunConfiguration() {
    MetricsEngineConfiguration configuration;
    configuration.foregroundInterval = 1;
    configuration.backgroundInterval = 1;
    configuration.processInterval = 1;
    return configuration;
}

EnginePair makeEngine(const MetricsEngineConfiguration& configuration) {
    const auto db = Database::inMemory();
    auto series = std::make_shared<TimeSeriesStore>(db);
    auto alerts = std::make_shared<AlertStore>(db);
    auto engine = std::make_shared<MetricsEngine>(series, alerts, configuration);
    auto data = std::make_shared<AppDataSource>(engine, series, alerts,
                                                std::make_unique<NoStorageProvider>());
    auto capabilities = CapabilityProbe::probe(/*readUndocumentedSensors=*/true, std::nullopt);
    data->update(std::move(capabilities), chargeManager().state(), /*perProcessNetwork=*/false);
    return {std::move(engine), std::move(data)};
}

} // namespace orvane::cli
