#pragma once

#include "OrvaneApp/Model/SystemFacts/HostSystem.hpp"
#include "OrvaneCharge/ChargeConfig.hpp"
#include "OrvaneCharge/ChargeControlManager.hpp"
#include "OrvaneCharge/ChargeControlState.hpp"
#include "OrvaneCore/Records/CapabilityReport.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Health/ChargeLimitStatus.hpp"
#include "OrvaneMetrics/Health/PowerSummary.hpp"
#include "OrvaneMetrics/Health/StartupItem.hpp"
#include "OrvaneMetrics/Snapshots/BatterySnapshot.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The facts about the computer that change slowly and cost child processes and registry reads
// to gather, in the order the model publishes them.
struct SlowFacts {
    // As probed, except that the charge-limit row follows `chargeState`.
    CapabilityReport capabilities;
    ChargeLimitStatus chargeLimitStatus;
    ChargeControlState chargeState;
    ChargeConfig chargeConfig;
    std::vector<StartupItem> startupItems;
    PowerSummary powerSummary;
    bool fullDiskAccessGranted = false;
};

// What the gathering is handed: copies only, so it may run on any thread.
struct SlowFactsRequest {
    bool readUndocumentedSensors = true;
    // The latest snapshot's battery; none on a computer without one.
    std::optional<BatterySnapshot> battery;
    std::shared_ptr<ChargeControlManager> chargeManager;
    std::string home;
    HostSystem host;
    // The model's clock, which stamps the capability report.
    Clock clock = systemClock();
};

// Gathers every slow fact, blocking (probes run child processes): call it off the GUI thread.
// Each gatherer reports its own trouble inside its result, so this never throws.
SlowFacts gatherSlowFacts(const SlowFactsRequest& request);

} // namespace orvane
