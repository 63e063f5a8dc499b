#include "OrvaneCLI/MachineCommands.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneMetrics/Capability/CapabilityProbe.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"

#include <utility>

namespace orvane::cli {

namespace {

// The installed system helper reads the startup drive where this user may not open it.
std::optional<StorageHealth::HelperReply> askHelperForDriveHealth() {
    auto answer = SystemHelperService::askDriveHealth();
    if (!answer) {
        return std::nullopt;
    }
    return StorageHealth::HelperReply{std::move(answer->report), answer->refusedThisUser};
}

} // namespace

int capabilitiesCommand() {
    const auto report = CapabilityProbe::probe(/*readUndocumentedSensors=*/true, std::nullopt, "/",
                                               CapabilityProbe::homeFolder(), systemClock(),
                                               askHelperForDriveHealth);
    printJSON(toJSON(report, DateForm::iso8601));
    return 0;
}

} // namespace orvane::cli
