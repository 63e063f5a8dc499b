/*
 * Pins the built-in performance profiles and the way they combine with the user's settings into an
 * engine configuration. A profile supplies sampling intervals, alert thresholds and suggestion
 * rules; the configuration takes each value from the profile or from the settings, depending on
 * which profile is active and whether one is handed in. Expected values are written out by hand
 * and not derived from the code under test, so a changed default has to be changed here as well.
 */
#include "OrvaneMetrics/Engine/MetricsEngineConfiguration.hpp"
#include "OrvaneMetrics/Policies/PerformanceProfile.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

TEST(PerformanceProfile, TheBuiltInTable) {
    // One profile's expected values, holding just the fields that differ between profiles;
    // thresholds shared by all of them are checked as constants in the loop.
    struct Row {
        PerformanceProfileID id;
        const char* name;
        double foreground, background, process;
        double runawaySeconds, memoryGrowth, thermalSeconds, diskGrowth, highPower, drain;
        // Empty means the profile has no CPU level for suggestions, which is different from a
        // level of 0.
        std::optional<double> suggestAbove;
        bool onBattery;
        std::optional<ThermalStateLevel> atState;
    };
    using ID = PerformanceProfileID;
    // Rows are filled by position, so a field added to Row in the middle shifts the values after
    // it. The trailing columns are the suggestion rules: CPU level, battery only, and thermal
    // state.
    const Row rows[] = {
        {ID::balanced, "Balanced", 2, 10, 5, 600, 1e9, 300, 5e9, 45, 25, {}, false, {}},
        {ID::batterySaver, "Battery Saver", 5, 30, 15, 300, 1e9, 300, 5e9, 25, 18, 30, true, {}},
        {ID::quietCool, "Quiet / Cool", 3, 15, 5, 300, 1e9, 120, 5e9, 30, 25, 50, false,
         ThermalStateLevel::fair},
        {ID::performance, "Performance", 2, 10, 5, 1800, 1e9, 600, 5e9, 80, 25, {}, false, {}},
        {ID::developer, "Developer", 2, 10, 3, 1800, 3e9, 300, 15e9, 45, 25, {}, false, {}},
        {ID::custom, "Custom", 2, 10, 5, 600, 1e9, 300, 5e9, 45, 25, {}, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto profile = PerformanceProfile::builtIn(row.id);
        EXPECT_EQ(profile.id, row.id);
        EXPECT_EQ(profile.name, row.name);
        EXPECT_EQ(profile.foregroundSampleSeconds, row.foreground);
        EXPECT_EQ(profile.backgroundSampleSeconds, row.background);
        EXPECT_EQ(profile.processSampleSeconds, row.process);
        const auto& t = profile.thresholds;
        EXPECT_EQ(t.runawayCPUSeconds, row.runawaySeconds);
        EXPECT_EQ(t.memoryGrowthBytes, row.memoryGrowth);
        EXPECT_EQ(t.thermalSustainedSeconds, row.thermalSeconds);
        EXPECT_EQ(t.diskGrowthBytesPerHour, row.diskGrowth);
        EXPECT_EQ(t.highPowerWatts, row.highPower);
        EXPECT_EQ(t.batteryDrainPercentPerHour, row.drain);
        // From here to the swap checks, the values are the same in every profile.
        EXPECT_EQ(t.runawayCPUPercent, 90);
        EXPECT_EQ(t.memoryGrowthSeconds, 900);
        EXPECT_EQ(t.diskLowPercent, 10);
        EXPECT_EQ(t.highPowerSeconds, 600);
        EXPECT_EQ(t.swapOutBytesPerSec, 5'000'000);
        EXPECT_EQ(t.swapSustainedSeconds, 60);
        EXPECT_EQ(profile.suggestBackgroundAboveCPUPercent, row.suggestAbove);
        EXPECT_EQ(profile.suggestOnlyOnBattery, row.onBattery);
        EXPECT_EQ(profile.suggestAtThermalState, row.atState);
        // The round trip runs on each row, so it covers profiles with the optional suggestion
        // fields set as well as empty.
        EXPECT_EQ(JSONValue::from(profile).decode<PerformanceProfile>(), profile);
    }
    // A default-constructed AlertThresholds must equal Balanced; otherwise a configuration built
    // without a profile would alert differently from one under Balanced.
    EXPECT_EQ(PerformanceProfile::builtIn(ID::balanced).thresholds, AlertThresholds{});
    EXPECT_EQ(
        PerformanceProfile::builtIn(ID::quietCool).summary,
        "Earlier heat alerts; when the system reports thermal pressure, suggests lowering the "
        "priority of heavy background work.");
    EXPECT_EQ(PerformanceProfile::builtIn(ID::balanced).summary,
              PerformanceProfile::builtIn(ID::custom).summary);
}

TEST(PerformanceProfile, CustomIsBalancedUnderItsOwnNameAndNotListed) {
    auto custom = PerformanceProfile::builtIn(PerformanceProfileID::custom);
    // Only the id and name are overwritten before comparing, so any other difference between the
    // two profiles fails the test.
    custom.id = PerformanceProfileID::balanced;
    custom.name = "Balanced";
    EXPECT_EQ(custom, PerformanceProfile::builtIn(PerformanceProfileID::balanced));
    const auto all = PerformanceProfile::allBuiltIn();
    ASSERT_EQ(all.size(), 5u);
    for (const auto& profile : all) {
        EXPECT_NE(profile.id, PerformanceProfileID::custom);
    }
    // Checks the order of the list too, with Quiet / Cool third as in the table above.
    EXPECT_EQ(all[2].id, PerformanceProfileID::quietCool);
}

TEST(PerformanceProfile, JSONOptionalAndRequiredKeys) {
    // Quiet / Cool is used because it has both optional suggestion fields set, so there is
    // something to erase.
    const auto json = JSONValue::from(PerformanceProfile::builtIn(PerformanceProfileID::quietCool));
    auto members = *json.objectValue();
    // The thermal state is stored as a number, fair being 1; renumbering the levels would change
    // the meaning of stored profiles.
    EXPECT_EQ(members["suggestAtThermalState"], JSONValue(1));
    members.erase("suggestBackgroundAboveCPUPercent");
    members.erase("suggestAtThermalState");
    const auto read = JSONValue(members).decode<PerformanceProfile>();
    EXPECT_FALSE(read.suggestBackgroundAboveCPUPercent);
    EXPECT_FALSE(read.suggestAtThermalState);
    // Erased after the successful read, so the exception can be put down to this one key.
    members.erase("suggestOnlyOnBattery");
    EXPECT_THROW(JSONValue(members).decode<PerformanceProfile>(), JSONDecodingError);
}

// Spells out each default as a literal, so the comparison with a default-constructed configuration
// catches a changed value.
MetricsEngineConfiguration defaultsByHand() {
    MetricsEngineConfiguration configuration;
    configuration.foregroundInterval = 2;
    configuration.backgroundInterval = 10;
    configuration.processInterval = 5;
    configuration.historyInterval = 10;
    configuration.sensorInterval = 5;
    configuration.readUndocumentedSensors = true;
    configuration.includeOtherUsersViaPS = true;
    configuration.perProcessNetwork = false;
    configuration.networkAttributionInterval = 30;
    configuration.topEntityCount = 8;
    // Six hours, 7 days, 90 days and 730 days, in seconds.
    configuration.retention = RetentionPolicy{21'600, 604'800, 7'776'000, 63'072'000};
    configuration.thresholds =
        AlertThresholds{90, 600, 1e9, 900, 300, 10, 5e9, 45, 600, 25, 5e6, 60};
    return configuration;
}

TEST(MetricsEngineConfiguration, DefaultsAndEquality) {
    EXPECT_EQ(MetricsEngineConfiguration(), defaultsByHand());
    auto changed = defaultsByHand();
    // A change in one nested threshold must make configurations unequal, so equality has to reach
    // into the thresholds.
    changed.thresholds.swapSustainedSeconds = 61;
    EXPECT_NE(MetricsEngineConfiguration(), changed);
}

TEST(MetricsEngineConfiguration, SettingsDecideUnderBalancedAndCustom) {
    AppSettings settings;
    settings.activeProfile = PerformanceProfileID::balanced;
    settings.foregroundSampleSeconds = 3;
    settings.alertOnRunawayCPUMinutes = 15;
    settings.alertOnDiskLowPercent = 20;
    settings.readUndocumentedSensors = false;
    settings.retention.rawSeconds = 7200;
    // No profile is handed in, so the settings' active profile is what counts.
    const MetricsEngineConfiguration configuration(settings, std::nullopt);
    EXPECT_EQ(configuration.foregroundInterval, 3);
    // The setting is in minutes and the threshold in seconds: 15 * 60.
    EXPECT_EQ(configuration.thresholds.runawayCPUSeconds, 900);
    EXPECT_EQ(configuration.thresholds.diskLowPercent, 20);
    // There is no setting for this one in play, so it stays at the Balanced value.
    EXPECT_EQ(configuration.thresholds.highPowerWatts, 45);
    EXPECT_FALSE(configuration.readUndocumentedSensors);
    EXPECT_EQ(configuration.retention.rawSeconds, 7200);
    EXPECT_FALSE(configuration.perProcessNetwork);

    // A handed-in profile gives the thresholds; the settings still decide the intervals.
    auto developer = PerformanceProfile::builtIn(PerformanceProfileID::developer);
    const MetricsEngineConfiguration withProfile(settings, developer);
    EXPECT_EQ(withProfile.thresholds.memoryGrowthBytes, 3e9);
    // The settings' default of 5 wins over the Developer profile's 3.
    EXPECT_EQ(withProfile.processInterval, 5);
}

TEST(MetricsEngineConfiguration, OtherProfilesDecideTheirIntervals) {
    AppSettings settings;
    settings.activeProfile = PerformanceProfileID::batterySaver;
    // These intervals are set to differ from Battery Saver's 5, 30 and 15, so the checks below
    // show which side won.
    settings.foregroundSampleSeconds = 3;
    settings.backgroundSampleSeconds = 20;
    settings.processSampleSeconds = 4;
    settings.alertOnRunawayCPUMinutes = 15;
    settings.alertOnDiskLowPercent = 25;
    settings.readUndocumentedSensors = false;
    settings.retention.hourSeconds = 86'400;
    const MetricsEngineConfiguration configuration(settings, std::nullopt);
    EXPECT_EQ(configuration.foregroundInterval, 5);
    EXPECT_EQ(configuration.backgroundInterval, 30);
    EXPECT_EQ(configuration.processInterval, 15);
    // Battery Saver's own value; the settings' 15 minutes would have given 900.
    EXPECT_EQ(configuration.thresholds.runawayCPUSeconds, 300);
    EXPECT_EQ(configuration.thresholds.highPowerWatts, 25);
    // Taken from the settings even here, since the profile's own figure is 10. The equal 25 watts
    // above comes from the profile.
    EXPECT_EQ(configuration.thresholds.diskLowPercent, 25);
    EXPECT_FALSE(configuration.readUndocumentedSensors);
    EXPECT_EQ(configuration.retention.hourSeconds, 86'400);
    EXPECT_EQ(configuration.historyInterval, 10);
    EXPECT_EQ(configuration.topEntityCount, 8);
}

TEST(MetricsEngineConfiguration, IntervalsAreAtLeastOneSecond) {
    AppSettings settings;
    settings.foregroundSampleSeconds = 0;
    settings.backgroundSampleSeconds = -5;
    // Comparisons with NaN are false, so a lower bound written as a plain comparison can let it
    // through; it must end up as 1.
    settings.processSampleSeconds = std::numeric_limits<double>::quiet_NaN();
    const MetricsEngineConfiguration configuration(settings, std::nullopt);
    EXPECT_EQ(configuration.foregroundInterval, 1);
    EXPECT_EQ(configuration.backgroundInterval, 1);
    EXPECT_EQ(configuration.processInterval, 1);

    auto updated = MetricsEngineConfiguration();
    // Infinity counts as unusable and falls back to 1; it is not kept as a very long interval.
    updated.sensorInterval = std::numeric_limits<double>::infinity();
    updated.historyInterval = 0.2;
    updated.networkAttributionInterval = 45;
    // The usable values are read from the returned configuration. Ones that are already fine, such
    // as 45, pass through unchanged.
    const auto usable = updated.withUsableIntervals();
    EXPECT_EQ(usable.sensorInterval, 1);
    EXPECT_EQ(usable.historyInterval, 1);
    EXPECT_EQ(usable.networkAttributionInterval, 45);
}

} // namespace
} // namespace orvane
