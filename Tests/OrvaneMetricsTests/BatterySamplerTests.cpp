/*
 * Checks how raw battery figures become a snapshot, along two routes. Some tests hand a property
 * table straight to the parser; others write a power-supply folder to a temporary root and sample
 * it, which also covers unit conversion and the choice of battery. The folder's files are
 * translated into the same property keys that the tables use, so the rules shown for tables matter
 * to both. The last test reads the real machine and can therefore check only that two answers
 * agree.
 */
#include "OrvaneMetrics/Battery/BatterySampler.hpp"
#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane {
namespace {

const Date now(1'700'000'000);
// Expected readings are built with this same clock, so comparing whole readings cannot fail over a
// moving time.
const Clock fixedClock = [] { return Date(1'700'000'001); };

// The estimate is the time left in seconds as the operating system gives it: 5400 comes out as 90
// minutes.
BatterySnapshot parse(JSONValue::Object table, std::optional<double> estimate = std::nullopt) {
    return BatterySampler::parse(JSONValue(std::move(table)), estimate, now, fixedClock);
}

// MaxCapacity decides the scale. At 100, CurrentCapacity is a percentage and the mAh figures must
// come from the raw keys; at 5000, both are mAh and the charge is 2500 / 5000 = 50 percent.
TEST(BatterySampler, CapacityScales) {
    auto percent = parse({{"MaxCapacity", 100},
                          {"CurrentCapacity", 80},
                          {"AppleRawCurrentCapacity", 4000},
                          {"AppleRawMaxCapacity", 5000},
                          {"DesignCapacity", 5000}});
    EXPECT_EQ(percent.chargePercent.value, 80);
    EXPECT_EQ(percent.currentCapacityMAh.value, 4000);
    EXPECT_EQ(percent.fullChargeCapacityMAh.value, 5000);
    EXPECT_EQ(percent.healthPercent.value, 100);
    EXPECT_EQ(percent.healthPercent.provenance, Provenance::derived);

    auto mAh = parse({{"MaxCapacity", 5000}, {"CurrentCapacity", 2500}});
    EXPECT_EQ(mAh.chargePercent.value, 50);
    EXPECT_EQ(mAh.currentCapacityMAh.value, 2500);
    EXPECT_EQ(mAh.fullChargeCapacityMAh.value, 5000);

    // On the percentage scale without raw keys, the 70 must not pass for mAh, so those readings
    // stay empty.
    auto noRaw = parse({{"MaxCapacity", 100}, {"CurrentCapacity", 70}});
    EXPECT_EQ(noRaw.chargePercent.value, 70);
    EXPECT_EQ(noRaw.currentCapacityMAh.status,
              MetricStatus::unavailable("Not published on this model"));
    EXPECT_EQ(noRaw.fullChargeCapacityMAh.value, std::nullopt);

    // The raw pair is enough for a charge level: 1000 / 4000 = 25 percent.
    EXPECT_EQ(parse({{"AppleRawCurrentCapacity", 1000}, {"AppleRawMaxCapacity", 4000}})
                  .chargePercent.value,
              25);
    // A full capacity of zero must not be divided by; the charge is reported as unavailable
    // instead.
    auto zeroFull = parse({{"AppleRawCurrentCapacity", 1000}, {"AppleRawMaxCapacity", 0}});
    EXPECT_EQ(zeroFull.chargePercent, Reading::unavailable("No charge level published", "%",
                                                           Provenance::ioRegistry, fixedClock));
    // Both percentages are capped: a charge of 104 becomes 100, and a health of 6000 / 5000 = 120
    // percent becomes 110.
    EXPECT_EQ(parse({{"CurrentCapacity", 104}}).chargePercent.value, 100);
    EXPECT_EQ(parse({{"AppleRawMaxCapacity", 6000}, {"DesignCapacity", 5000}}).healthPercent.value,
              110);
}

TEST(BatterySampler, TemperatureBounds) {
    // Values are hundredths of a degree, so 3055 is 30.55. The other two, 120 and -40 degrees, are
    // rejected as readings rather than clamped.
    const std::pair<int, std::optional<double>> cases[] = {
        {12000, std::nullopt}, {-4000, std::nullopt}, {3055, 30.55}};
    for (const auto& [hundredths, celsius] : cases) {
        EXPECT_EQ(parse({{"Temperature", hundredths}}).temperatureCelsius.value, celsius)
            << hundredths;
    }
}

TEST(BatterySampler, VoltageCurrentAndPower) {
    // Inputs are millivolts and milliamperes. InstantAmperage wins over Amperage, so the power is
    // 12.6 V × -1.5 A = -18.9 W; Amperage serves when it stands alone, as in the last check.
    auto battery = parse({{"Voltage", 12600}, {"InstantAmperage", -1500}, {"Amperage", -900}});
    EXPECT_EQ(battery.voltage.value, 12.6);
    EXPECT_EQ(battery.amperage.value, -1.5);
    ASSERT_TRUE(battery.batteryPowerWatts.value);
    EXPECT_NEAR(*battery.batteryPowerWatts.value, -18.9, 1e-12);
    EXPECT_EQ(battery.batteryPowerWatts.note, "Voltage × current; negative while discharging");
    EXPECT_EQ(parse({{"Amperage", -900}}).amperage.value, -0.9);
}

TEST(BatterySampler, TimeRemainingAndStates) {
    // The 65535 is not taken as minutes, and the reading falls through to TimeRemaining.
    auto gauge = parse({{"AvgTimeToEmpty", 65535}, {"TimeRemaining", 90}});
    EXPECT_EQ(gauge.state, ChargingState::discharging);
    EXPECT_EQ(gauge.timeRemainingMinutes.value, 90);
    EXPECT_EQ(gauge.timeRemainingMinutes.provenance, Provenance::ioRegistry);
    EXPECT_EQ(gauge.timeRemainingMinutes.status, MetricStatus::estimated());
    EXPECT_EQ(gauge.timeRemainingMinutes.note,
              "Gauge estimate from recent draw; changes with workload");
    // The operating system's estimate takes precedence over the gauge. Both come to 90 minutes
    // here, so it is the provenance that tells which one was used.
    auto os = parse({{"AvgTimeToEmpty", 65535}, {"TimeRemaining", 90}}, 5400);
    EXPECT_EQ(os.timeRemainingMinutes.value, 90);
    EXPECT_EQ(os.timeRemainingMinutes.provenance, Provenance::publicAPI);

    // A time to full of 0 must not appear as zero minutes left.
    auto charging =
        parse({{"IsCharging", true}, {"ExternalConnected", true}, {"AvgTimeToFull", 0}});
    EXPECT_EQ(charging.state, ChargingState::charging);
    EXPECT_EQ(charging.timeRemainingMinutes.status, MetricStatus::unavailable("On external power"));

    // Both charger codes are carried into the sentence as they are. The code 0 is printed too,
    // since it is present in the table.
    auto paused =
        parse({{"ExternalConnected", true},
               {"FullyCharged", false},
               {"ChargerData",
                JSONValue::object({{"NotChargingReason", 0}, {"ChargerInhibitReason", 4}})}});
    EXPECT_EQ(paused.state, ChargingState::onACNotCharging);
    EXPECT_EQ(paused.notChargingReason,
              "Charging is paused by the system or a charge limiter (reason code 0, inhibit 4; "
              "codes are not documented)");
    EXPECT_EQ(paused.adapterWatts.status,
              MetricStatus::unavailable("Adapter did not report its wattage"));
    // Without charger data the reason falls back to a plain sentence with no codes.
    auto plain = parse({{"ExternalConnected", true}});
    EXPECT_EQ(plain.state, ChargingState::onACNotCharging);
    EXPECT_EQ(plain.notChargingReason, "Connected to power but not charging");
    EXPECT_EQ(parse({{"ExternalConnected", true}, {"FullyCharged", true}}).state,
              ChargingState::full);
}

// Parsing takes the battery's presence for granted and gives each missing figure its own reason. A
// missing battery is settled earlier, when sampling finds no battery folder to parse.
TEST(BatterySampler, AnEmptyTableIsAPresentDischargingBattery) {
    auto battery = parse({});
    EXPECT_TRUE(battery.isPresent);
    EXPECT_EQ(battery.state, ChargingState::discharging);
    EXPECT_FALSE(battery.externalPowerConnected);
    EXPECT_EQ(battery.cycleCount.status, MetricStatus::unavailable("No cycle count published"));
    EXPECT_EQ(battery.adapterWatts.status, MetricStatus::unavailable("No adapter connected"));
    EXPECT_EQ(battery.timeRemainingMinutes,
              Reading::unavailable("The OS is still calculating", "min", Provenance::publicAPI,
                                   fixedClock));
    EXPECT_EQ(battery.systemReportedMaxCapacityPercent.status,
              MetricStatus::unavailable("Not fetched yet"));
}

TEST(BatterySampler, SystemReportedHealth) {
    // The first entry has no health block, so the parser has to look further than the start of the
    // list. The percent sign is dropped: "87%" becomes 87.
    auto health = BatterySampler::parseSystemProfilerPower(
        R"({"SPPowerDataType":[{"x":1},{"sppower_battery_health_info":{)"
        R"("sppower_battery_health_maximum_capacity":"87%","sppower_battery_health":"Normal"}}]})");
    EXPECT_EQ(health, (BatterySampler::SystemReportedHealth{87, "Normal"}));
    // An unreadable percentage empties that field alone; the condition word is kept.
    auto notNumber = BatterySampler::parseSystemProfilerPower(
        R"({"SPPowerDataType":[{"sppower_battery_health_info":{)"
        R"("sppower_battery_health_maximum_capacity":"lots","sppower_battery_health":"Normal"}}]})");
    EXPECT_EQ(notNumber, (BatterySampler::SystemReportedHealth{std::nullopt, "Normal"}));
    // A root that is not an object, text that is not JSON and an entry without the health block
    // all give no result.
    EXPECT_EQ(BatterySampler::parseSystemProfilerPower("[]"), std::nullopt);
    EXPECT_EQ(BatterySampler::parseSystemProfilerPower("nonsense"), std::nullopt);
    EXPECT_EQ(BatterySampler::parseSystemProfilerPower(R"({"SPPowerDataType":[{}]})"),
              std::nullopt);
}

// A laptop's power-supply class: a battery in charge units, the mains adapter, a mouse.
void writeLaptop(const testing::TemporaryFolder& root, const std::string& status, bool online) {
    // The temporary stream closes at the end of its statement, so each file is complete before
    // anything samples the folder.
    auto write = [&](const std::string& relative, const std::string& text) {
        auto path = root.path() / "sys/class/power_supply" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text << "\n";
    };
    write("AC/type", "Mains");
    write("AC/online", online ? "1" : "0");
    write("hid-mouse-battery/type", "Battery");
    // The scope is what sets the mouse apart, since its type is also Battery.
    write("hid-mouse-battery/scope", "Device");
    write("BAT0/type", "Battery");
    write("BAT0/present", "1");
    write("BAT0/status", status);
    // Voltage, current and charge are in millionths: 12600000 is 12.6 V, 1500000 is 1.5 A and a
    // charge of 6000000 is 6000 mAh.
    write("BAT0/voltage_now", "12600000");
    write("BAT0/current_now", "1500000");
    write("BAT0/charge_full", "6000000");
    write("BAT0/charge_full_design", "5000000");
    write("BAT0/charge_now", "3000000");
    write("BAT0/capacity", "50");
    write("BAT0/cycle_count", "321");
    // Tenths of a degree, unlike the hundredths in the property table: 305 is 30.5 degrees.
    write("BAT0/temp", "305");
}

TEST(BatterySampler, FromThePowerSupplyClass) {
    testing::TemporaryFolder root;
    writeLaptop(root, "Discharging", false);
    EXPECT_TRUE(BatterySampler::hasInternalBattery(root.path()));
    // The current file holds a positive number in both halves of this test. The status gives it
    // its sign: -1.5 A while discharging, +1.5 A while charging.
    auto battery = BatterySampler::sample(now, root.path());
    EXPECT_TRUE(battery.isPresent);
    EXPECT_EQ(battery.state, ChargingState::discharging);
    EXPECT_EQ(battery.voltage.value, 12.6);
    EXPECT_EQ(battery.amperage.value, -1.5); // flowing out
    EXPECT_NEAR(*battery.batteryPowerWatts.value, -18.9, 1e-12);
    // 6000 / 5000 would be 120 percent, and the cap of 110 applies on this route too.
    EXPECT_EQ(battery.healthPercent.value, 110);
    EXPECT_EQ(battery.fullChargeCapacityMAh.value, 6000);
    EXPECT_EQ(battery.designCapacityMAh.value, 5000);
    EXPECT_EQ(battery.currentCapacityMAh.value, 3000);
    EXPECT_EQ(battery.chargePercent.value, 50);
    EXPECT_EQ(battery.cycleCount.value, 321);
    EXPECT_EQ(battery.temperatureCelsius.value, 30.5);

    testing::TemporaryFolder charging;
    writeLaptop(charging, "Charging", true);
    auto plugged = BatterySampler::sample(now, charging.path());
    EXPECT_EQ(plugged.state, ChargingState::charging);
    EXPECT_TRUE(plugged.externalPowerConnected);
    EXPECT_EQ(plugged.amperage.value, 1.5);
}

// Most batteries publish no time_to_empty_now: the time comes from what is stored over the
// present draw, and while charging from what is missing over the charging rate.
TEST(BatterySampler, TimeLeftFromTheGaugesOwnFigures) {
    struct TimeCase {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        // Whole minutes, or empty when no time can be worked out.
        std::optional<double> minutes;
    };
    // Stored over draw gives hours: 30 Wh / 9.45 W is about 3.17 h, or 190 whole minutes, and 3 Ah
    // / 1.5 A is 120 minutes whatever the current's sign. The battery's own estimate is in
    // seconds, so 3600 is 60 minutes and beats the calculated 190. While charging, the missing
    // part counts: (50 - 30) Wh / 10 W = 120 minutes.
    const TimeCase cases[] = {
        {"energy over power",
         {{"status", "Discharging"}, {"energy_now", "30000000"}, {"power_now", "9450000"}},
         190},
        {"charge over current",
         {{"status", "Discharging"}, {"charge_now", "3000000"}, {"current_now", "1500000"}},
         120},
        {"a signed current",
         {{"status", "Discharging"}, {"charge_now", "3000000"}, {"current_now", "-1500000"}},
         120},
        {"the battery's own estimate wins",
         {{"status", "Discharging"},
          {"energy_now", "30000000"},
          {"power_now", "9450000"},
          {"time_to_empty_now", "3600"}},
         60},
        {"no draw yet", {{"status", "Discharging"}, {"energy_now", "30000000"}}, std::nullopt},
        {"charging to full",
         {{"status", "Charging"},
          {"energy_now", "30000000"},
          {"energy_full", "50000000"},
          {"power_now", "10000000"}},
         120},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so a file from one cannot supply a figure that the next
        // leaves out on purpose.
        testing::TemporaryFolder root;
        const auto battery0 = root.path() / "sys/class/power_supply/BAT0";
        std::filesystem::create_directories(battery0);
        std::ofstream(battery0 / "type") << "Battery\n";
        for (const auto& [name, text] : c.files) {
            std::ofstream(battery0 / name) << text << "\n";
        }
        const auto battery = BatterySampler::sample(now, root.path());
        EXPECT_EQ(battery.timeRemainingMinutes.value, c.minutes) << c.name;
        // Without a draw there is nothing to divide by, so the reading carries a reason in place
        // of a number.
        if (!c.minutes) {
            EXPECT_EQ(battery.timeRemainingMinutes.status.reason(), "The OS is still calculating")
                << c.name;
        }
    }
}

TEST(BatterySampler, EnergyUnitsAndNoBattery) {
    testing::TemporaryFolder root;
    auto write = [&](const std::string& relative, const std::string& text) {
        auto path = root.path() / "sys/class/power_supply" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text << "\n";
    };
    write("hid-mouse-battery/type", "Battery");
    write("hid-mouse-battery/scope", "Device");
    // Only a peripheral's battery: the machine has none.
    EXPECT_FALSE(BatterySampler::hasInternalBattery(root.path()));
    // Sampling has to skip the peripheral as well, or the mouse would show up as the computer's
    // battery.
    EXPECT_EQ(BatterySampler::sample(now, root.path()), BatterySnapshot::noBattery());

    write("BAT1/type", "Battery");
    write("BAT1/status", "Full");
    // This is the only voltage given, so energy is turned into charge with it: 50 Wh / 10 V = 5000
    // mAh, and 55 Wh gives 5500 for the design capacity.
    write("BAT1/voltage_min_design", "10000000");
    write("BAT1/energy_full", "50000000"); // 50 Wh at 10 V
    write("BAT1/energy_full_design", "55000000");
    auto properties = PowerSupplyTable::properties(root.path());
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->optionalMember<double>("AppleRawMaxCapacity"), 5000);
    EXPECT_EQ(properties->optionalMember<double>("DesignCapacity"), 5500);
    EXPECT_EQ(properties->optionalMember<bool>("FullyCharged"), true);
    // The folder has no mains adapter, yet the status Full is enough for the full state.
    EXPECT_EQ(BatterySampler::sample(now, root.path()).state, ChargingState::full);

    // A bay that says it is empty counts as no battery, even though its other files are still
    // there.
    write("BAT1/present", "0");
    EXPECT_EQ(BatterySampler::sample(now, root.path()), BatterySnapshot::noBattery());
}

// While the battery runs the computer, what it delivers is the computer's draw; on the
// adapter the battery measures nothing of it.
TEST(BatterySampler, TheComputersDrawWhileOnBattery) {
    struct DrawCase {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        std::optional<double> watts;
        // The reading's note when watts are expected, otherwise the reason why it is unavailable.
        std::string explanation;
    };
    // Files are in millionths, so 9450000 is 9.45 W. Without power_now the draw is 12 V × 1.5 A =
    // 18 W, positive although the current is negative. While charging, the 20 W flows into the
    // battery and must not be reported as the computer's draw.
    const DrawCase cases[] = {
        {"power_now",
         {{"status", "Discharging"}, {"power_now", "9450000"}, {"voltage_now", "12000000"}},
         9.45,
         "What the battery delivers (power_now), the whole computer's draw"},
        {"a signed current without power_now",
         {{"status", "Discharging"}, {"voltage_now", "12000000"}, {"current_now", "-1500000"}},
         18,
         "What the battery delivers (voltage_now × current_now), the whole computer's draw"},
        {"charging",
         {{"status", "Charging"}, {"power_now", "20000000"}},
         std::nullopt,
         "The battery measures the computer's draw only while it runs on battery"},
        {"no gauge figures yet",
         {{"status", "Discharging"}},
         std::nullopt,
         "Power telemetry not published on this model"},
    };
    for (const auto& c : cases) {
        testing::TemporaryFolder root;
        const auto battery0 = root.path() / "sys/class/power_supply/BAT0";
        std::filesystem::create_directories(battery0);
        std::ofstream(battery0 / "type") << "Battery\n";
        for (const auto& [name, text] : c.files) {
            std::ofstream(battery0 / name) << text << "\n";
        }
        const auto load = BatterySampler::sample(now, root.path()).systemLoadWatts;
        if (c.watts) {
            ASSERT_TRUE(load.value) << c.name;
            // The tolerance leaves room for floating-point rounding in the conversion and the
            // product.
            EXPECT_NEAR(*load.value, *c.watts, 1e-3) << c.name;
            EXPECT_EQ(load.note, c.explanation) << c.name;
            EXPECT_EQ(load.status, MetricStatus::ok()) << c.name;
        } else {
            EXPECT_FALSE(load.value) << c.name;
            EXPECT_EQ(load.status, MetricStatus::unavailable(c.explanation)) << c.name;
        }
    }
}

// The kernel's health words in the words the battery screen shows.
TEST(BatterySampler, ConditionFromTheKernelsHealth) {
    // Several kernel words share one shown word. The two that say nothing about condition give an
    // empty result, while a word not known here passes through unchanged.
    const std::pair<const char*, std::optional<std::string>> words[] = {
        {"Good", "Normal"},
        {"Cool", "Normal"},
        {"Dead", "Service Recommended"},
        {"Over voltage", "Service Recommended"},
        {"Overheat", "Too Hot"},
        {"Cold", "Too Cold"},
        {"Calibration required", "Calibration Required"},
        {"Unknown", std::nullopt},
        {"No battery", std::nullopt},
        {"Something new", "Something new"},
    };
    for (const auto& [kernel, shown] : words) {
        EXPECT_EQ(PowerSupplyTable::conditionOf(kernel), shown) << kernel;
    }

    testing::TemporaryFolder root;
    writeLaptop(root, "Discharging", false);
    EXPECT_EQ(BatterySampler::systemReportedHealth(root.path()), std::nullopt)
        << "a battery without a health file";
    std::ofstream(root.path() / "sys/class/power_supply/BAT0/health") << "Good\n";
    // The kernel's word supplies a condition but no percentage, so that field stays empty.
    EXPECT_EQ(BatterySampler::systemReportedHealth(root.path()),
              (BatterySampler::SystemReportedHealth{std::nullopt, "Normal"}));
    // Only the machine's own battery speaks for it, never a mouse's.
    std::ofstream(root.path() / "sys/class/power_supply/BAT0/health") << "Unknown\n";
    std::ofstream(root.path() / "sys/class/power_supply/hid-mouse-battery/health") << "Dead\n";
    // The battery's Unknown gives no condition, and the search must not move on to the mouse's
    // Dead to fill the gap.
    EXPECT_EQ(BatterySampler::systemReportedHealth(root.path()), std::nullopt);
}

TEST(BatterySampler, TheRealMachine) {
    // This may run with or without a battery, so the check is that sampling and detection agree,
    // whichever it is.
    auto battery = BatterySampler::sample(Date::now());
    EXPECT_EQ(battery.isPresent, BatterySampler::hasInternalBattery());
}

} // namespace
} // namespace orvane
