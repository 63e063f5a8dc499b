/*
 * Checks how usage counts are filed under days, added up per day or month, and kept in a JSON file
 * of day keys and counts. The tests pass fixed dates and time zones instead of reading the clock.
 * Those that need a file look at its raw text or open a second meter on the same path, which shows
 * what was stored rather than what the first meter remembers.
 */
#include "OrvaneAI/Cloud/CloudUsageMeter.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace orvane {
namespace {

// A file that cannot be opened reads as an empty string, so absence has to be checked with exists
// instead.
std::string contents(const std::string& path) {
    std::ifstream stream(path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// 2025-03-31 23:30 UTC: still the 31st in UTC, already 1 April in Berlin (UTC+2).
constexpr Date lateOnMarch31{1743463800};
constexpr double day = 86400;

TEST(CloudUsageMeterTests, DayKeysFollowTheTimeZone) {
    EXPECT_EQ(CloudUsageMeter(std::nullopt, "UTC").dayKey(lateOnMarch31), "2025-03-31");
    EXPECT_EQ(CloudUsageMeter(std::nullopt, "Europe/Berlin").dayKey(lateOnMarch31), "2025-04-01");
    // Second 0 is 16:00 on the day before in Los Angeles (UTC-8), so the key also crosses into
    // another year.
    EXPECT_EQ(CloudUsageMeter(std::nullopt, "America/Los_Angeles").dayKey(Date(0)), "1969-12-31");
}

TEST(CloudUsageMeterTests, DaysAndMonthsAddUp) {
    testing::TemporaryFolder folder;
    CloudUsageMeter meter(folder / "cloud-usage.json", "UTC");
    EXPECT_EQ(meter.used(CloudLimitPeriod::month, lateOnMarch31), 0);
    meter.record(100, lateOnMarch31);
    meter.record(50, lateOnMarch31);
    // Lands on 11 March: part of the month's total, but not of the total for the 31st.
    meter.record(7, lateOnMarch31.addingSeconds(-20 * day));
    meter.record(1000, lateOnMarch31.addingSeconds(day));        // April
    meter.record(2000, lateOnMarch31.addingSeconds(-365 * day)); // March of the year before
    meter.record(0, lateOnMarch31);
    // Neither zero nor a negative amount may change a total; if -5 counted, the day would come to
    // 145.
    meter.record(-5, lateOnMarch31);
    EXPECT_EQ(meter.used(CloudLimitPeriod::day, lateOnMarch31), 150);
    EXPECT_EQ(meter.used(CloudLimitPeriod::month, lateOnMarch31), 157);
    // Days later in the month count too.
    EXPECT_EQ(meter.used(CloudLimitPeriod::month, lateOnMarch31.addingSeconds(-20 * day)), 157);

    // This meter has only the file to go on, so matching totals show that the records were written
    // without a separate save.
    const CloudUsageMeter reloaded(folder / "cloud-usage.json", "UTC");
    EXPECT_EQ(reloaded.used(CloudLimitPeriod::month, lateOnMarch31), 157);
    EXPECT_EQ(reloaded.used(CloudLimitPeriod::day, lateOnMarch31.addingSeconds(day)), 1000);
}

TEST(CloudUsageMeterTests, FirstRecordCreatesTheFileAndNothingElseDoes) {
    testing::TemporaryFolder folder;
    const std::string file = folder / "cloud-usage.json";
    CloudUsageMeter meter(file, "UTC");
    meter.record(0, lateOnMarch31);
    EXPECT_FALSE(std::filesystem::exists(file));
    meter.record(3, lateOnMarch31);
    EXPECT_EQ(contents(file), R"({"2025-03-31":3})");
}

TEST(CloudUsageMeterTests, KeepsTheNewest400Days) {
    testing::TemporaryFolder folder;
    const std::string file = folder / "cloud-usage.json";
    const CloudUsageMeter keys(std::nullopt, "UTC");
    // 400 days on file, then a record for day 401; and a longer file cut at its next record.
    for (const int onFile : {400, 450}) {
        JSONValue::Object days;
        for (int index = 0; index < onFile; ++index) {
            days.emplace(keys.dayKey(Date(index * day)), 1);
        }
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the meter below opens it.
        std::ofstream(file) << JSONValue(days).serialized();
        CloudUsageMeter meter(file, "UTC");
        meter.record(1, Date(onFile * day));
        const auto stored = JSONValue::parse(contents(file));
        EXPECT_EQ(stored.objectValue()->size(), 400u);
        // With 450 days on file, the record for day 450 makes 451, so days 0 to 50 go and 51 to
        // 450 stay. With 400, only day 0 goes.
        EXPECT_EQ(stored[keys.dayKey(Date((onFile - 400) * day))], nullptr);
        EXPECT_NE(stored[keys.dayKey(Date((onFile - 399) * day))], nullptr);
        EXPECT_NE(stored[keys.dayKey(Date(onFile * day))], nullptr);
    }
}

TEST(CloudUsageMeterTests, DamagedFileIsIgnoredThenReplaced) {
    testing::TemporaryFolder folder;
    const std::string file = folder / "cloud-usage.json";
    for (const char* damaged :
         {"[1,2]", R"({"2025-03-31":"many"})", "{", R"({"2025-03-31":1.5})"}) {
        std::ofstream(file) << damaged;
        CloudUsageMeter meter(file, "UTC");
        EXPECT_EQ(meter.used(CloudLimitPeriod::day, lateOnMarch31), 0) << damaged;
        // Reading must leave the damaged text alone; only the next record overwrites it.
        EXPECT_EQ(contents(file), damaged);
        meter.record(2, lateOnMarch31);
        EXPECT_EQ(contents(file), R"({"2025-03-31":2})");
    }
}

TEST(CloudUsageMeterTests, CountsStopAtTheLargestExactNumber) {
    testing::TemporaryFolder folder;
    const std::string file = folder / "cloud-usage.json";
    CloudUsageMeter meter(file, "UTC");
    meter.record(std::numeric_limits<std::int64_t>::max(), lateOnMarch31);
    // This falls on 30 March, so the month holds two days at the cap, and their sum must stop
    // there too instead of overflowing.
    meter.record(std::numeric_limits<std::int64_t>::max(), lateOnMarch31.addingSeconds(-day));
    EXPECT_EQ(meter.used(CloudLimitPeriod::day, lateOnMarch31), CloudUsageMeter::maximumCount);
    EXPECT_EQ(meter.used(CloudLimitPeriod::month, lateOnMarch31), CloudUsageMeter::maximumCount);
    EXPECT_EQ(CloudUsageMeter(file, "UTC").used(CloudLimitPeriod::day, lateOnMarch31),
              CloudUsageMeter::maximumCount);
}

TEST(CloudUsageMeterTests, ResetForgetsAndRemovesTheFile) {
    testing::TemporaryFolder folder;
    const std::string file = folder / "cloud-usage.json";
    CloudUsageMeter meter(file, "UTC");
    meter.record(5, lateOnMarch31);
    meter.reset();
    EXPECT_EQ(meter.used(CloudLimitPeriod::month, lateOnMarch31), 0);
    EXPECT_FALSE(std::filesystem::exists(file));

    // Without a path the counts live in memory alone, and reset must clear them with no file to
    // remove.
    CloudUsageMeter inMemory(std::nullopt, "UTC");
    inMemory.record(5, lateOnMarch31);
    EXPECT_EQ(inMemory.used(CloudLimitPeriod::day, lateOnMarch31), 5);
    inMemory.reset();
    EXPECT_EQ(inMemory.used(CloudLimitPeriod::day, lateOnMarch31), 0);
}

} // namespace
} // namespace orvane
