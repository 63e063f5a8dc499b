/*
 * Turns the way a limit is held into the ascending list of values a user may choose.
 */
#include "OrvaneCharge/ChargeHardwareVerification.hpp"

#include <algorithm>

namespace orvane {

std::vector<std::int64_t> ChargeHardwareVerification::selectableLimits() const {
    if (const auto* offered = std::get_if<BuiltInLimit>(&value)) {
        std::vector<std::int64_t> limits;
        // Only 50 to 99 pass: {100, 90, 80} becomes {80, 90}, while {100} alone leaves nothing and
        // yields the fixed list below.
        std::copy_if(offered->limits.begin(), offered->limits.end(), std::back_inserter(limits),
                     [](std::int64_t limit) { return limit >= 50 && limit <= 99; });
        std::sort(limits.begin(), limits.end());
        return limits.empty() ? std::vector<std::int64_t>{80, 85, 90, 95} : limits;
    }
    return {50, 55, 60, 65, 70, 75, 80, 85, 90, 95};
}

} // namespace orvane
