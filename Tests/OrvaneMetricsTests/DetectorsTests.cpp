/*
 * Pins down when the alert detectors report and the exact wording of what they report. They are
 * called directly, either with a hand-built history and thresholds or with a snapshot or volume
 * and a time, and answer with an alert or with nothing. Many inputs sit on or just beside a limit,
 * so a changed comparison, default threshold or rounding shows up as a failure. The last test
 * covers the JSON form of the thresholds and of a single history point.
 */
#include "OrvaneMetrics/Alerts/Detectors.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <regex>

namespace orvane {
namespace {

using Detectors::History;

// Samples `step` seconds apart from `start`, one per value.
History series(std::initializer_list<double> values, double step = 300, double start = 10'000) {
    // The first value sits at `start` itself, so n values span (n - 1) × `step`: three values at
    // the default 300 s run from 10'000 to 10'600 and cover 600 s.
    History history;
    double time = start;
    for (const double value : values) {
        history.push_back(TimedValue{Date(time), value});
        time += step;
    }
    return history;
}

// Plays an unusable reading. Both `nan < limit` and `nan >= limit` are false, so the way a
// detector phrases its comparison decides what happens to it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Detectors, RunawayCPUNeedsThreeSamplesOverTheLimitsTime) {
    const AlertThresholds defaults;
    // Two samples 600 s apart cover the ten minutes but are one short of the three required.
    EXPECT_FALSE(Detectors::runawayCPU("stress", "812:42", series({90, 90}, 600), defaults));
    // Samples of exactly 90 over exactly 600 s are enough, so both limits are inclusive.
    const auto alert = Detectors::runawayCPU("stress", "812:42", series({90, 90, 90}), defaults);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->kind, "runaway-cpu:812:42");
    EXPECT_EQ(alert->severity, AlertSeverity::warning);
    EXPECT_EQ(alert->title, "stress has been using a lot of CPU");
    EXPECT_EQ(alert->message, "stress averaged 90 % CPU (100 % = one core) for the last 10 "
                              "minutes. This may be legitimate work (build, export, indexing) or "
                              "a stuck process.");
    ASSERT_EQ(alert->evidence.size(), 1u);
    EXPECT_EQ(
        alert->evidence[0],
        (Evidence{"measurement", "CPU ≥ 90 % in 3 consecutive samples over 10 min, average 90 %",
                  "/proc/<pid>/stat"}));
    // No time is passed in: the alert takes that of its newest sample, 10'000 + 2 × 300.
    EXPECT_EQ(alert->createdAt, Date(10'600));
    // The id is compared by shape alone: uppercase hex digits in groups of 8, 4, 4, 4 and 12.
    EXPECT_TRUE(
        std::regex_match(alert->id, std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}")));
    // The name is read back out of the finished alert, which ties this function to the wording of
    // the title.
    EXPECT_EQ(Detectors::runawayProcessName(*alert), "stress");

    // One newest sample below the limit ends the run, however long the history before it.
    EXPECT_FALSE(Detectors::runawayCPU("s", "k", series({95, 95, 95, 95, 89.9}), defaults));
    // A newest reading of NaN ends the run just as a low one does.
    EXPECT_FALSE(Detectors::runawayCPU("s", "k", series({95, 95, 95, nan}), defaults));
    // Two steps of 299 s make 598 s, two short of the ten minutes, although the three samples are
    // over the limit.
    EXPECT_FALSE(Detectors::runawayCPU("s", "k", series({95, 95, 95}, 299), defaults));
    auto infinite = defaults;
    // These samples are all above minus infinity, so a bare comparison would see a run; a limit
    // like this must give no alert instead.
    infinite.runawayCPUPercent = -std::numeric_limits<double>::infinity();
    EXPECT_FALSE(Detectors::runawayCPU("s", "k", series({95, 95, 95}), infinite));
}

TEST(Detectors, RunawayProcessNameNeedsKindAndTitle) {
    // The kind is right, but the title is nothing except the fixed suffix, so cutting the suffix
    // off leaves an empty name. The second half turns this round: a usable title under another
    // detector's kind.
    SystemAlert alert{
        "id",   "runaway-cpu:1:2", AlertSeverity::warning, " has been using a lot of CPU", "", {},
        Date(0)};
    EXPECT_FALSE(Detectors::runawayProcessName(alert));
    alert.title = "x has been using a lot of CPU";
    alert.kind = "memory-growth:x";
    EXPECT_FALSE(Detectors::runawayProcessName(alert));
}

TEST(Detectors, MemoryGrowth) {
    const AlertThresholds defaults;
    const double base = 2'000'000'000;
    // The total growth of 1 GB over 4 × 225 = 900 s equals that of the next case, but it comes in
    // a single jump: only one step of four rises.
    EXPECT_FALSE(Detectors::memoryGrowth("App", series({base, base, base, base, base + 1e9}, 225),
                                         defaults));
    // Five steps of 180 s make 900 s, and all five rise. The rate in the evidence follows from
    // that: 1 GB in a quarter of an hour is 4 GB an hour.
    const auto alert = Detectors::memoryGrowth(
        "App", series({base, base + 2e8, base + 4e8, base + 6e8, base + 8e8, base + 1e9}, 180),
        defaults);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->kind, "memory-growth:App");
    EXPECT_EQ(alert->severity, AlertSeverity::info);
    EXPECT_EQ(alert->title, "App memory keeps growing");
    EXPECT_EQ(alert->message,
              "App grew from 2.00 GB to 3.00 GB over 15m 0s without shrinking. This is a leak "
              "suspicion, not a diagnosis: some apps legitimately hold more memory as they work.");
    EXPECT_EQ(alert->evidence[0].detail,
              "+1.00 GB in 15m 0s, rising in 100 % of samples, ≈ 4.00 GB/hour");
    EXPECT_EQ(alert->evidence[0].source, "phys_footprint");
    // One shrinking step of five: 80 % rising.
    EXPECT_FALSE(Detectors::memoryGrowth(
        "App", series({base, base + 5e8, base + 4e8, base + 6e8, base + 8e8, base + 1e9}, 180),
        defaults));
}

TEST(Detectors, MemoryPressureRisesOnly) {
    MemorySnapshot memory;
    memory.appBytes = 1'500'000'000;
    memory.wiredBytes = 2'000'000'000;
    memory.compressedBytes = 500'000'000;
    memory.swapUsedBytes = 0;
    // An empty `severity` means that the change must raise nothing.
    struct Case {
        MemoryPressureLevel previous;
        MemoryPressureLevel current;
        std::optional<AlertSeverity> severity;
    };
    using L = MemoryPressureLevel;
    // Severity follows the level reached, not the size of the step. Unknown ranks below critical
    // here, so reaching critical from it still raises, while staying level or falling stays
    // silent.
    const Case cases[] = {
        {L::normal, L::warning, AlertSeverity::warning},
        {L::warning, L::critical, AlertSeverity::critical},
        {L::unknown, L::critical, AlertSeverity::critical},
        {L::critical, L::warning, std::nullopt},
        {L::warning, L::warning, std::nullopt},
        {L::warning, L::normal, std::nullopt},
        {L::unknown, L::normal, std::nullopt},
    };
    for (const auto& c : cases) {
        memory.pressure = c.current;
        const auto alert = Detectors::memoryPressureChange(c.previous, memory, Date(5));
        ASSERT_EQ(alert.has_value(), c.severity.has_value());
        if (alert) {
            EXPECT_EQ(alert->severity, *c.severity);
            EXPECT_EQ(alert->createdAt, Date(5));
        }
    }
    // The loop leaves the pressure at normal, its last case, so it has to be set again before the
    // texts are checked.
    memory.pressure = L::warning;
    const auto alert = Detectors::memoryPressureChange(L::normal, memory, Date(5));
    EXPECT_EQ(alert->kind, "memory-pressure");
    EXPECT_EQ(alert->title, "Memory pressure is elevated");
    EXPECT_EQ(alert->message,
              "The kernel reports warning memory pressure: apps need more memory than is "
              "comfortably available, so the system is compressing and swapping. (Cached files and "
              "occupied swap alone would not trigger this.)");
    ASSERT_EQ(alert->evidence.size(), 2u);
    EXPECT_EQ(alert->evidence[0], (Evidence{"measurement", "pressure level Normal → Warning",
                                            "/proc/pressure/memory"}));
    // Sizes are printed in decimal units: 1'500'000'000 bytes read as 1.50 GB, and zero as a plain
    // "0 B".
    EXPECT_EQ(
        alert->evidence[1],
        (Evidence{"measurement", "app 1.50 GB, wired 2.00 GB, compressed 500 MB, swap used 0 B",
                  "/proc/meminfo"}));
}

TEST(Detectors, SustainedThermal) {
    const AlertThresholds defaults;
    // A single sample covers no time at all, so it cannot satisfy the default duration.
    EXPECT_FALSE(Detectors::sustainedThermal(series({2}), defaults));
    // The newest sample decides whether a run is still going: a 1 at the end cancels the two 3s
    // before it.
    EXPECT_FALSE(Detectors::sustainedThermal(series({3, 3, 1}), defaults));
    // With a required duration of zero the same single sample is enough, which shows that there is
    // no separate minimum count.
    auto immediate = defaults;
    immediate.thermalSustainedSeconds = 0;
    EXPECT_TRUE(Detectors::sustainedThermal(series({2}), immediate));
    // The leading 0 is outside the run, which starts at the second sample and lasts 2 × 150 = 300
    // s. Severity and the named state come from the worst value in the run, 3, not from the
    // newest, 2.
    const auto alert = Detectors::sustainedThermal(series({0, 2, 3, 2}, 150), defaults);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->severity, AlertSeverity::critical);
    EXPECT_EQ(alert->message, "The system has reported thermal state \"Critical\" for 5m 0s. "
                              "Performance is being reduced to shed heat.");
    EXPECT_EQ(alert->evidence[0].detail, "thermal state ≥ Serious for 5m 0s");
    // Neither 2.5 nor 7 counts as Critical. Both are high enough to keep the run going, but the
    // alert stays a warning.
    const auto serious = Detectors::sustainedThermal(series({2, 2.5, 7}, 150), defaults);
    ASSERT_TRUE(serious);
    EXPECT_EQ(serious->severity, AlertSeverity::warning);
    EXPECT_EQ(serious->title, "Sustained thermal pressure");
}

TEST(Detectors, DiskLowThresholds) {
    const AlertThresholds defaults;
    struct Case {
        std::uint64_t available;
        std::optional<AlertSeverity> severity;
        const char* message;
    };
    // Both limits are exclusive. Of 1 TB, 100 GB is exactly 10 % and raises nothing, and 50 GB is
    // exactly 5 % and is still a warning; one GB less moves each to the next severity.
    const Case cases[] = {
        {100'000'000'000, std::nullopt, ""},
        {99'000'000'000, AlertSeverity::warning, "99.0 GB free of 1.00 TB (9.9%)."},
        {50'000'000'000, AlertSeverity::warning, "50.0 GB free of 1.00 TB (5.0%)."},
        {49'000'000'000, AlertSeverity::critical, "49.0 GB free of 1.00 TB (4.9%)."},
    };
    for (const auto& c : cases) {
        // The free space fills two neighbouring fields with the same number, so the expected texts
        // hold whichever of them is read.
        const VolumeInfo volume{"/",           "Macintosh HD",
                                "ext4",        1'000'000'000'000,
                                c.available,   c.available,
                                2'500'000'000, true,
                                false,         true};
        const auto alert = Detectors::diskLow(volume, defaults, Date(3));
        ASSERT_EQ(alert.has_value(), c.severity.has_value()) << c.available;
        if (alert) {
            EXPECT_EQ(alert->severity, *c.severity);
            EXPECT_EQ(alert->kind, "disk-low:/");
            EXPECT_EQ(alert->title, "Macintosh HD is running low on space");
            EXPECT_EQ(alert->message, c.message);
            EXPECT_EQ(alert->evidence[0], (Evidence{"measurement",
                                                    "available " + std::to_string(c.available) +
                                                        " B, total 1000000000000 B",
                                                    "statvfs"}));
        }
    }
    // A volume with nothing filled in must not be reported as full.
    EXPECT_FALSE(Detectors::diskLow(VolumeInfo{}, defaults, Date(3)));
}

TEST(Detectors, DiskGrowth) {
    const AlertThresholds defaults;
    // Growth of 1.25 GB in 900 s is exactly 5 GB an hour, and that already raises.
    const auto alert = Detectors::diskGrowth(
        "Macintosh HD", series({1e12, 1e12 + 0.625e9, 1e12 + 1.25e9}, 450), defaults);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->kind, "disk-growth");
    EXPECT_EQ(
        alert->message,
        "Macintosh HD gained 1.25 GB in the last 15m 0s. A storage scan can show where it went.");
    // The two ends look the same because 1.00125 TB rounds to 1.00 TB at two decimals; the message
    // carries the useful figure.
    EXPECT_EQ(alert->evidence[0].detail, "used 1.00 TB → 1.00 TB");
    // About 4.9997 GB an hour over 599 s: slightly slower than the history above and a second
    // short of ten minutes.
    EXPECT_FALSE(Detectors::diskGrowth("v", series({0, 0.8319e9}, 599), defaults));
    // A sample more than an hour older than the newest is not part of the window.
    const auto recent = Detectors::diskGrowth(
        "v", History{{Date(0), 0}, {Date(3000), 0}, {Date(3601), 2e9}}, defaults);
    // The window opens at 3601 - 3600 = 1, so the sample at 0 drops out and the one at 3000 is the
    // base, 601 s before the newest.
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->message,
              "v gained 2.00 GB in the last 10m 1s. A storage scan can show where it went.");
    // An empty history has no newest sample to measure from and must simply give nothing.
    EXPECT_FALSE(Detectors::diskGrowth("v", {}, defaults));
}

TEST(Detectors, HighPowerAndSwap) {
    const AlertThresholds defaults;
    // The 44 is below the limit and cuts the run to the last three samples: (50 + 46 + 48) / 3 =
    // 48 W over 2 × 300 s.
    const auto power = Detectors::highPower(series({44, 50, 46, 48}), defaults);
    ASSERT_TRUE(power);
    EXPECT_EQ(power->message, "The system has drawn about 48 W for 10m 0s.");
    EXPECT_EQ(power->evidence[0].detail, "average 48.0 W over 3 samples");
    // Long enough at 600 s and well over the limit, but two samples are too few.
    EXPECT_FALSE(Detectors::highPower(series({50, 50}, 600), defaults));

    // The message gives the average, (6 + 6 + 9) / 3 = 7 MB/s, while the evidence gives the limit
    // that each sample had to reach.
    const auto swap = Detectors::swapThrash(series({6e6, 6e6, 9e6}, 30), defaults);
    ASSERT_TRUE(swap);
    EXPECT_EQ(swap->kind, "swap-activity");
    EXPECT_EQ(swap->message,
              "The system has been writing about 7.00 MB/s to swap for 1m 0s. Sustained "
              "swap activity slows everything down; a large but idle swap file "
              "would not.");
    EXPECT_EQ(swap->evidence[0].detail, "swap-out ≥ 5.00 MB/s in 3 consecutive samples");
    EXPECT_FALSE(Detectors::swapThrash(series({6e6, 6e6, 4e6}, 30), defaults));
}

TEST(Detectors, BatteryDrain) {
    const AlertThresholds defaults;
    EXPECT_FALSE(Detectors::batteryDrain(series({80, 77.1}, 600), defaults));
    // Three points in ten minutes is 18 % an hour and still counts as normal use.
    EXPECT_FALSE(Detectors::batteryDrain(series({80, 77}, 600), defaults));
    // Five points in ten minutes is 30 % an hour, and 100 / 30 gives the 3.3 hours in the message.
    const auto alert = Detectors::batteryDrain(series({80, 75}, 600), defaults);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, "Charge fell from 80 % to 75 % in 10m 0s (≈ 30 %/hour). At this "
                              "rate a full charge lasts about 3.3 hours.");
    // The sign is U+2212, the typographic minus, so a text with an ASCII hyphen would not match.
    EXPECT_EQ(alert->evidence[0].detail, "\u2212"
                                         "5 % in 10m 0s");
    EXPECT_EQ(alert->evidence[0].source, "/sys/class/power_supply");
    EXPECT_EQ(alert->severity, AlertSeverity::warning);
    EXPECT_FALSE(Detectors::batteryDrain(series({80, nan}, 600), defaults));
}

TEST(Detectors, ThresholdsJSONNeedsAllTwelve) {
    const AlertThresholds defaults;
    const auto json = JSONValue::from(defaults);
    EXPECT_EQ(json.objectValue()->size(), 12u);
    EXPECT_EQ(json.decode<AlertThresholds>(), defaults);
    auto members = *json.objectValue();
    // Decoding has no fallback to defaults: one absent member makes the whole object invalid.
    members.erase("swapSustainedSeconds");
    EXPECT_THROW(JSONValue(members).decode<AlertThresholds>(), JSONDecodingError);
    // Start again from the full set, or the member erased above would cause the throw and hide
    // whether the wrong type does.
    members = *json.objectValue();
    members["highPowerWatts"] = JSONValue("45");
    EXPECT_THROW(JSONValue(members).decode<AlertThresholds>(), JSONDecodingError);
    // Shows that the comparison notices a single changed field; without that the round trip above
    // would prove little.
    auto changed = defaults;
    changed.highPowerWatts = 44;
    EXPECT_NE(changed, defaults);
    EXPECT_EQ(JSONValue::from(TimedValue{Date(3), 4}).decode<TimedValue>(),
              (TimedValue{Date(3), 4}));
}

} // namespace
} // namespace orvane
