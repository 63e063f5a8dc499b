#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The configuration the root charge daemon obeys, stored as "charge.conf". The members are
// plain; the text form sanitises the limit once more.
struct ChargeConfig {
    std::int64_t limit = 0; // 0 means no limit, otherwise 50, 55 ... 95
    bool dischargeToLimit = false;
    std::optional<Date> travelUntil;

    ChargeConfig() = default;
    ChargeConfig(std::int64_t limit, bool dischargeToLimit, std::optional<Date> travelUntil)
        : limit(sanitize(limit)), dischargeToLimit(dischargeToLimit), travelUntil(travelUntil) {}

    // 50 to 99 rounded down to a multiple of 5; everything else 0.
    static constexpr std::int64_t sanitize(std::int64_t n) {
        return n >= 50 && n <= 99 ? n - n % 5 : 0;
    }

    // "limit=…", "discharge=0|1" and, with travel mode, "travel_until=<whole seconds>", each
    // ended by a line feed.
    std::string fileContents() const;

    // Never fails: unusable lines are skipped and later lines override earlier ones.
    static ChargeConfig parse(std::string_view text);

    friend bool operator==(const ChargeConfig&, const ChargeConfig&) = default;
};

} // namespace orvane
