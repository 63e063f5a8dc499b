#pragma once

#include "OrvaneCore/Records/CapabilityReport.hpp"
#include "OrvaneCore/Records/HardwareInfo.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Health/ChargeLimitStatus.hpp"
#include "OrvaneMetrics/SystemHealth/StorageHealth.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// What this machine is and, for each capability, how well it can be measured or
// controlled here, where the figure comes from and why, answered from what the machine
// really has under a root folder: processors and memory (/proc, /sys), the GPU
// (the GPU sampler), sensors and fans (the thermal sampler), the battery
// (/sys/class/power_supply), the drive (smartctl, or the system helper's report through
// `askHelper` where this user may not open the disk) and the tools installed. Stateless and
// blocking (a drive check may take up to 15 seconds); never throws.
class CapabilityProbe {
public:
    CapabilityProbe() = delete;

    static HardwareInfo hardware(const std::filesystem::path& root = "/");
    // One capability per identifier, in declaration order, stamped with `clock`. `chargeLimit`
    // is the status the caller already has; without one, the battery's own charge limit
    // decides.
    static CapabilityReport
    probe(bool readUndocumentedSensors, const std::optional<ChargeLimitStatus>& chargeLimit,
          const std::filesystem::path& root = "/", const std::string& home = homeFolder(),
          const Clock& clock = systemClock(), const StorageHealth::AskHelper& askHelper = nullptr);

    static std::string homeFolder();
    // Whether the kernel counts each process's energy, read from this process's own counters.
    static Capability perProcessEnergy();
};

} // namespace orvane
