#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/LocalTimeText.hpp"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

namespace orvane {
namespace {

TEST(Date, ISO8601RoundTripAndOffsets) {
    EXPECT_EQ(Date(1'738'315'800).iso8601(), "2025-01-31T09:30:00Z");
    EXPECT_EQ(Date(1'738'315'800.999).iso8601(), "2025-01-31T09:30:00Z");
    EXPECT_EQ(Date(-0.5).iso8601(), "1969-12-31T23:59:59Z");

    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2025-01-31T09:30:00Z", 1'738'315'800},      {"2025-01-31T09:30:00.25Z", 1'738'315'800.25},
        {"2025-01-31T10:30:00+01:00", 1'738'315'800}, {"2025-01-31T09:30:00", std::nullopt},
        {"2025-13-31T09:30:00Z", std::nullopt},       {"not a date", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        const auto parsed = Date::fromISO8601(text);
        ASSERT_EQ(parsed.has_value(), seconds.has_value()) << text;
        if (parsed) {
            EXPECT_DOUBLE_EQ(parsed->secondsSince1970, *seconds) << text;
        }
    }
}

// The time zone of the process, set for one test and put back after it.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* was = std::getenv("TZ")) {
            previous_ = was;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;
    ~TimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> previous_;
};

TEST(Date, LocalTimeTextWritesTheWholeSecondInTheLocalZone) {
    const Date moment(1'738'315'800.75);
    {
        const TimeZone zone("UTC0");
        EXPECT_EQ(localTimeText(moment, "%Y-%m-%d %H:%M:%S"), "2025-01-31 09:30:00");
        EXPECT_EQ(localTimeText(moment, "%Y%m%d-%H%M%S"), "20250131-093000");
    }
    const TimeZone zone("XYZ-2");
    EXPECT_EQ(localTimeText(moment, "%Y-%m-%dT%H:%M:%S"), "2025-01-31T11:30:00");
}

TEST(Date, WholeSecondsNeverOverflow) {
    EXPECT_EQ(Date(12.9).wholeSeconds(), 12);
    EXPECT_EQ(Date(-12.9).wholeSeconds(), -12);
    EXPECT_EQ(Date(std::numeric_limits<double>::quiet_NaN()).wholeSeconds(), 0);
    EXPECT_EQ(Date(1e300).wholeSeconds(), std::numeric_limits<std::int64_t>::max());
    const auto now = Date::now();
    EXPECT_NEAR(Date::fromTimePoint(now.timePoint()).secondsSince1970, now.secondsSince1970, 1e-5);
}

} // namespace
} // namespace orvane
