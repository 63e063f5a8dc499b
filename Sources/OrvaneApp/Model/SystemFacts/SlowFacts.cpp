/*
 * Gathers the slow machine facts into one record, each step passing its result on. The hardware
 * feeds the charge limit detection, whose status feeds the capability probe, so these three must
 * keep their order. The charge manager's state then replaces one of the probed rows, before the
 * start-up items, power summary and folder access are added.
 */
#include "OrvaneApp/Model/SystemFacts/SlowFacts.hpp"

#include "OrvaneApp/Model/Charge/ChargeCapability.hpp"
#include "OrvaneMetrics/Capability/CapabilityProbe.hpp"
#include "OrvaneMetrics/Capability/FullDiskAccess.hpp"
#include "OrvaneMetrics/SystemHealth/ChargeLimitDetector.hpp"
#include "OrvaneMetrics/SystemHealth/StartupItems.hpp"

#include <algorithm>

namespace orvane {

SlowFacts gatherSlowFacts(const SlowFactsRequest& request) {
    const auto& host = request.host;
    // The detector and the probe take an empty root for the live system.
    const std::string detectorRoot = host.root == "/" ? std::string() : host.root.string();

    SlowFacts facts;
    const auto hardware = CapabilityProbe::hardware(host.root);
    facts.chargeLimitStatus =
        ChargeLimitDetector::detect(hardware, request.battery, detectorRoot, {request.home},
                                    request.chargeManager->paths().nativeLimitRecord().string());
    facts.capabilities =
        CapabilityProbe::probe(request.readUndocumentedSensors, facts.chargeLimitStatus, host.root,
                               request.home, request.clock, host.driveHealthHelper);
    // Read once and used again for the capability row below, so the record's state and that row
    // agree.
    facts.chargeState = request.chargeManager->state();
    auto& rows = facts.capabilities.capabilities;
    // The probe's own row for the charge limit is overwritten in place; when the probe lists none,
    // nothing is added.
    if (auto row = std::find_if(
            rows.begin(), rows.end(),
            [](const Capability& entry) { return entry.id == CapabilityID::chargeLimitControl; });
        row != rows.end()) {
        *row = chargeCapability(facts.chargeState);
    }
    facts.chargeConfig = request.chargeManager->currentConfig();
    facts.startupItems = StartupItems::inventory(
        {StartupScope::userAgent, StartupScope::globalAgent, StartupScope::globalDaemon},
        request.home, true, host.uid, host.root, host.tools, host.startupSignatures);
    facts.powerSummary = PowerHistory::summary(host.root, host.tools);
    // Takes only the home folder, so a different host root does not redirect this check.
    facts.fullDiskAccessGranted = FullDiskAccess::isGranted(request.home);
    return facts;
}

} // namespace orvane
