#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvane {

// A point in time as seconds since 1970-01-01 00:00 UTC, with fraction: the one
// date form every record and store of the system uses.
struct Date {
    double secondsSince1970 = 0;

    constexpr Date() = default;
    constexpr explicit Date(double seconds) : secondsSince1970(seconds) {}

    static Date now();
    static Date fromTimePoint(std::chrono::system_clock::time_point point);
    std::chrono::system_clock::time_point timePoint() const;

    // Whole seconds, truncated toward zero; non-finite or out-of-range values give 0
    // or the nearest representable bound rather than undefined behaviour.
    std::int64_t wholeSeconds() const;

    // ISO 8601 internet date-time in UTC without fractional seconds, e.g. 2025-01-31T09:30:00Z.
    std::string iso8601() const;
    // Parses the ISO 8601 form above (a fraction and a numeric offset are accepted too).
    static std::optional<Date> fromISO8601(const std::string& text);

    Date addingSeconds(double seconds) const { return Date(secondsSince1970 + seconds); }
    double secondsSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }

    friend constexpr auto operator<=>(const Date&, const Date&) = default;
};

// "Now", injectable so that anything that depends on the time can be tested without sleeping.
using Clock = std::function<Date()>;

inline Clock systemClock() {
    return [] { return Date::now(); };
}

} // namespace orvane
