#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneMetrics/Snapshots/AppUsage.hpp"
#include "OrvaneMetrics/Snapshots/BatterySnapshot.hpp"
#include "OrvaneMetrics/Snapshots/CPUSnapshot.hpp"
#include "OrvaneMetrics/Snapshots/DiskSnapshot.hpp"
#include "OrvaneMetrics/Snapshots/GPUSnapshot.hpp"
#include "OrvaneMetrics/Snapshots/MemorySnapshot.hpp"
#include "OrvaneMetrics/Snapshots/NetworkSnapshot.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"
#include "OrvaneMetrics/Snapshots/SelfOverhead.hpp"
#include "OrvaneMetrics/Snapshots/ThermalSnapshot.hpp"

#include <optional>
#include <type_traits>
#include <vector>

namespace orvane {

// One complete sample of the machine: a plain value, read whole from JSON or not at all. A
// default-made snapshot is the empty one (holders such as the application's observed fields
// need a default).
struct SystemSnapshot {
    // The start of the pass that produced it.
    Date time;
    double uptimeSeconds = 0;
    CPUSnapshot cpu = CPUSnapshot::empty();
    MemorySnapshot memory = MemorySnapshot::empty();
    DiskSnapshot disk = DiskSnapshot::empty();
    NetworkSnapshot network = NetworkSnapshot::empty();
    GPUSnapshot gpu = GPUSnapshot::empty();
    ThermalSnapshot thermal = ThermalSnapshot::empty();
    BatterySnapshot battery = BatterySnapshot::noBattery();
    std::vector<ProcessSample> processes;
    // The totals of `processes`, highest processor use first.
    std::vector<AppUsage> apps;
    // When `processes` was taken; absent until the first process pass.
    std::optional<Date> processesSampledAt;
    SelfOverhead overhead;

    // The snapshot before the first pass, built once on first use.
    static const SystemSnapshot& empty();

    friend bool operator==(const SystemSnapshot&, const SystemSnapshot&) = default;
};

// Whether some process of `app` in `snapshot` has a processor share. A first process sample
// has none, so the 0 % its totals add up to is no measurement and is not to be shown as one.
bool hasProcessorShare(const SystemSnapshot& snapshot, const AppUsage& app);

JSONValue toJSON(const SystemSnapshot& snapshot, DateForm dates = DateForm::secondsSince1970);
SystemSnapshot fromJSON(const JSONValue& value, std::type_identity<SystemSnapshot>);

} // namespace orvane
