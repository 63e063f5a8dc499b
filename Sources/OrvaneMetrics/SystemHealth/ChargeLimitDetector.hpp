#pragma once

#include "OrvaneCore/Records/HardwareInfo.hpp"
#include "OrvaneMetrics/Health/ChargeLimitStatus.hpp"
#include "OrvaneMetrics/Snapshots/BatterySnapshot.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The read-only picture of battery charge limiting: the battery's own limit (the kernel's
// "charge_control_end_threshold"), other limiters found on disk (AlDente, batt, bclm, then
// TLP and the desktop's own charge limit, OtherChargeLimiters) with their limits where
// readable, what the system controls, and why charging is held right now. Reads only the file
// system under a root and the values handed in; never changes anything, never throws.
class ChargeLimitDetector {
public:
    // The numeric value of a four-character controller key, when it can be read.
    using SMCValue = std::function<std::optional<double>(std::string_view)>;

    ChargeLimitDetector() = delete;

    // `root` is put in front of every path tested or read; empty for the real file system.
    // The desktop's limit is looked for in `homes`, in every user's home when empty.
    static ChargeLimitStatus detect(const HardwareInfo& hardware,
                                    const std::optional<BatterySnapshot>& battery,
                                    const std::string& root, const SMCValue& smcValue = nullptr,
                                    const std::vector<std::string>& homes = {});

    // The first of `paths` that exists under `root`, as written in the list.
    static std::optional<std::string> firstExisting(const std::vector<std::string>& paths,
                                                    const std::string& root);
};

} // namespace orvane
