#pragma once

#include "OrvaneCore/Records/HardwareInfo.hpp"
#include "OrvaneMetrics/Health/ChargeLimitStatus.hpp"
#include "OrvaneMetrics/Snapshots/BatterySnapshot.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The read-only picture of battery charge limiting: the battery's own limit (the kernel's
// "charge_control_end_threshold"), the other limiters of this system (TLP, the desktop's
// battery protection, a threshold another program wrote: OtherChargeLimiters) with their
// limits where readable, what the system controls, and why charging is held right now. Reads
// the file system under a root and asks systemd and UPower; never changes anything, never
// throws.
class ChargeLimitDetector {
public:
    ChargeLimitDetector() = delete;

    // `root` is put in front of every path tested or read; empty for the real file system.
    // The desktop's limit is looked for in `homes`, in every user's home when empty. With
    // `kestrinThresholdRecord` (the charge service's record of the threshold it wrote), a
    // kernel threshold nobody else explains and Kestrin did not write counts as a limiter.
    static ChargeLimitStatus
    detect(const HardwareInfo& hardware, const std::optional<BatterySnapshot>& battery,
           const std::string& root, const std::vector<std::string>& homes = {},
           const std::optional<std::string>& kestrinThresholdRecord = std::nullopt);

    // The first of `paths` that exists under `root`, as written in the list.
    static std::optional<std::string> firstExisting(const std::vector<std::string>& paths,
                                                    const std::string& root);
};

} // namespace orvane
