/*
 * Converts between seconds since 1970, clock time points and ISO 8601 text. Doubles go through
 * saturatingInt64 before they become integers, because a plain cast of an out-of-range value is
 * undefined. Both text directions work in UTC, so the machine's time zone has no influence.
 */
#include "OrvaneCore/Time/Date.hpp"

#include "OrvaneCore/Text/NumericConversion.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace orvane {

Date Date::now() {
    return fromTimePoint(std::chrono::system_clock::now());
}

Date Date::fromTimePoint(std::chrono::system_clock::time_point point) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(point.time_since_epoch()).count();
    return Date(static_cast<double>(micros) / 1e6);
}

std::chrono::system_clock::time_point Date::timePoint() const {
    const auto micros = saturatingInt64(secondsSince1970 * 1e6);
    return std::chrono::system_clock::time_point(std::chrono::microseconds(micros));
}

std::int64_t Date::wholeSeconds() const {
    return saturatingInt64(secondsSince1970);
}

std::string Date::iso8601() const {
    // Floor, so that a time just before a whole second is not written as the next one.
    const double floored = std::floor(secondsSince1970);
    // For -0.5 the floor is -1, written as 1969-12-31T23:59:59Z.
    const std::time_t seconds = static_cast<std::time_t>(saturatingInt64(floored));
    std::tm parts{};
    // gmtime_r fails when the year does not fit its int field; the epoch is written then.
    if (gmtime_r(&seconds, &parts) == nullptr) {
        return "1970-01-01T00:00:00Z";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::optional<Date> Date::fromISO8601(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    int consumed = 0;
    // %n is not counted among the six conversions; it stores where the seconds ended, which is
    // where the zone must begin.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &year, &month, &day, &hour, &minute,
                    &second, &consumed) != 6) {
        return std::nullopt;
    }
    std::string_view rest(text.c_str() + consumed);
    double offset = 0;
    if (rest == "Z" || rest == "z") {
        offset = 0;
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
        int offsetHours = 0, offsetMinutes = 0;
        if (std::sscanf(rest.data() + 1, "%2d:%2d", &offsetHours, &offsetMinutes) != 2) {
            return std::nullopt;
        }
        // 10:00:00+02:00 gives 7200, which is subtracted at the end to reach 08:00:00 UTC.
        offset = (offsetHours * 3600.0 + offsetMinutes * 60.0) * (rest[0] == '+' ? 1 : -1);
    } else {
        return std::nullopt;
    }
    // Seconds below 61 leave room for a leap second such as 60.5.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second < 0 ||
        second >= 61) {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // tm holds whole seconds, so the parsed seconds are added after timegm to keep their fraction.
    parts.tm_sec = 0;
    const std::time_t base = timegm(&parts);
    return Date(static_cast<double>(base) + second - offset);
}

} // namespace orvane
