#include "OrvaneCLI/EnginePair.hpp"

#include "OrvaneAssistantData/NoStorageProvider.hpp"
#include "OrvaneCharge/AppleScriptPrivilegedRunner.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneMetrics/Capability/CapabilityProbe.hpp"

#include <filesystem>
#include <system_error>

namespace orvane::cli {

namespace {

// The running executable, links resolved; empty when the kernel does not say.
std::filesystem::path runningExecutable() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable;
}

} // namespace

ChargeControlManager chargeManager() {
    const HardwareInfo hardware = CapabilityProbe::hardware();
    auto paths =
        ChargeControlPaths::standard(ChargeControlPaths::bundledDaemonBeside(runningExecutable()));
    return ChargeControlManager(std::move(paths), std::make_shared<AppleScriptPrivilegedRunner>(),
                                nullptr, hardware.isAppleSilicon, hardware.hasBattery);
}

EnginePair makeEngine() {
    const auto db = Database::inMemory();
    auto series = std::make_shared<TimeSeriesStore>(db);
    auto alerts = std::make_shared<AlertStore>(db);
    auto engine = std::make_shared<MetricsEngine>(series, alerts, MetricsEngineConfiguration{});
    auto data = std::make_shared<AppDataSource>(engine, series, alerts,
                                                std::make_unique<NoStorageProvider>());
    auto capabilities = CapabilityProbe::probe(/*readUndocumentedSensors=*/true, std::nullopt);
    data->update(std::move(capabilities), chargeManager().state(), /*perProcessNetwork=*/false);
    return {std::move(engine), std::move(data)};
}

} // namespace orvane::cli
