#include "OrvaneCLI/MachineCommands.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneMetrics/Capability/CapabilityProbe.hpp"

namespace orvane::cli {

int capabilitiesCommand() {
    const auto report = CapabilityProbe::probe(/*readUndocumentedSensors=*/true, std::nullopt);
    printJSON(toJSON(report, DateForm::iso8601));
    return 0;
}

} // namespace orvane::cli
