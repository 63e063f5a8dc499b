/*
 * Tests how temperatures, fans and power draw are gathered from several kinds of source and merged
 * into one thermal snapshot. Sources are scripted as a controller key table, a list of named
 * sensors or a fixture tree of kernel files whose root goes to ThermalSampler::make. The sampler
 * asks them in order, groups the sensors and derives the CPU, GPU, SSD and battery figures. Power
 * can also come from kernel meters, and the energy counters among them need an earlier reading, so
 * the order and times of sample() calls matter. Smoothing is tested by itself, and the last test
 * reads the real machine.
 */
#include "FixtureTree.hpp"
#include "OrvaneMetrics/Samplers/HwmonSensorSource.hpp"
#include "OrvaneMetrics/Samplers/SMCKeyGrouping.hpp"
#include "OrvaneMetrics/Samplers/ThermalSampler.hpp"
#include "OrvaneMetrics/Samplers/ThermalSmoothing.hpp"
#include "OrvaneMetrics/Samplers/ThermalStateReader.hpp"
#include "OrvaneMetrics/Samplers/ThermalZoneSensorSource.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

using testing::FixtureTree;

// A controller with a fixed key table; the platform has none, so the tests script one.
class ScriptedController : public SMCSensorSource::KeyReader {
public:
    // A list and not a map, so keys are offered in the order in which a test added them. With a
    // repeated key the first entry wins in read().
    std::vector<std::pair<std::string, SMCSensorSource::KeyValue>> keys;
    // Lets a test prove that something was remembered, by counting how often the source came back
    // to ask.
    int reads = 0;

    std::vector<std::string> allKeys() override {
        std::vector<std::string> names;
        for (const auto& [name, value] : keys) {
            names.push_back(name);
        }
        return names;
    }
    std::optional<SMCSensorSource::KeyValue> read(const std::string& key) override {
        // Counted before the search, so a lookup of a key that does not exist counts as well.
        ++reads;
        for (const auto& [name, value] : keys) {
            if (name == key) {
                return value;
            }
        }
        return std::nullopt;
    }
    void add(std::string key, std::string type, std::optional<double> number) {
        keys.emplace_back(std::move(key), SMCSensorSource::KeyValue{std::move(type), number});
    }
};

// Builds the sampler directly and bypasses make(), so no kernel files are searched and the result
// depends on the given sources.
ThermalSampler withSources(std::vector<std::shared_ptr<ThermalSensorSource>> sources,
                           bool appleSilicon = true) {
    return ThermalSampler{std::move(sources), true, appleSilicon, {}};
}

TEST(ThermalSampler, AppleSiliconControllerKeys) {
    auto smc = std::make_shared<ScriptedController>();
    // Six keys go in and two sensors, Tp01 and Tg05, come out. The others carry a group that is
    // not wanted, an integer type, a name of three characters or a reading of 200.
    smc->add("Tp01", "flt ", 48);
    smc->add("Tg05", "flt ", 40);
    smc->add("TC0P", "flt ", 50); // "other" on Apple silicon: never discovered
    smc->add("Ta0P", "ui8 ", 30);
    smc->add("TB0", "sp78", 30);
    smc->add("Ts0S", "sp78", 200);
    ThermalSampler::Readers readers;
    readers.smc = smc;
    // A root that does not exist keeps the sensors of the computer running the test out of the
    // result. Without it the count of one source below would depend on the machine.
    readers.root = "/nonexistent-root";
    const auto sampler = ThermalSampler::make(true, true, readers);
    ASSERT_EQ(sampler.sources.size(), 1u);
    const auto snapshot = sampler.sample(ThermalStateLevel::fair, Date(9));
    EXPECT_EQ(snapshot.state, ThermalStateLevel::fair);
    EXPECT_EQ(snapshot.cpuTemperature.value, 48);
    EXPECT_EQ(snapshot.cpuTemperature.note, "Average of 1 CPU sensor(s); undocumented source");
    EXPECT_EQ(snapshot.gpuTemperature.value, 40);
    EXPECT_EQ(snapshot.gpuTemperature.note,
              "Hottest of 1 GPU sensor(s) (Tg05); undocumented source");
    // With a single CPU sensor the average and the peak are the same 48.
    EXPECT_EQ(snapshot.cpuPeakTemperature->value, 48);
    // Unavailable, not unsupported: sensors can be read, but none of them belongs to an SSD. The
    // reading still names the source that was asked.
    EXPECT_EQ(snapshot.ssdTemperature.status,
              MetricStatus::unavailable("No SSD sensor was identified among the readable sensors"));
    EXPECT_EQ(snapshot.ssdTemperature.provenance, Provenance::undocumentedSMC);
    EXPECT_EQ(snapshot.sensors.size(), 2u);

    // The second argument says whether the keys are read as on Apple silicon, and the same key can
    // change group with it: Tp01 counts as a CPU sensor above but as "other" here.
    EXPECT_EQ(SMCKeyGrouping::group("TC0P", false), SensorGroup::cpu);
    EXPECT_EQ(SMCKeyGrouping::group("Tp01", false), SensorGroup::other);
    EXPECT_EQ(SMCKeyGrouping::group("TG0D", false), SensorGroup::gpu);
    EXPECT_EQ(SMCKeyGrouping::group("TH0a", true), SensorGroup::ssd);
    EXPECT_EQ(SMCKeyGrouping::group("Tp0", true), SensorGroup::other);
}

TEST(ThermalSampler, KeysAreDiscoveredOnceAndSkippedWhileUnreadable) {
    auto smc = std::make_shared<ScriptedController>();
    smc->add("Tp01", "flt ", 48);
    smc->add("Tp02", "flt ", 50);
    SMCSensorSource source(smc, true);
    // This first call performs the discovery and fixes the set of known keys to Tp01 and Tp02.
    EXPECT_EQ(source.temperatures().size(), 2u);
    // Takes Tp01 out of the table, as if the controller had stopped answering for it. The source
    // leaves it out of the result but must not forget it.
    smc->keys.erase(smc->keys.begin());
    const auto during = source.temperatures();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].key, "Tp02");
    // Back again: still known without a new discovery, which would read every key twice.
    smc->add("Tp01", "flt ", 49);
    // A key that appears after the discovery. It must stay unknown, so the expected count is 2 and
    // not 3.
    smc->add("Tp03", "flt ", 51);
    smc->reads = 0;
    EXPECT_EQ(source.temperatures().size(), 2u);
    // One read for each of the two known keys. A read of Tp03 or a second discovery would push the
    // number higher.
    EXPECT_EQ(smc->reads, 2);
}

TEST(ThermalSampler, ControllerThenNamedSensorsFillTheMissingGroups) {
    auto smc = std::make_shared<ScriptedController>();
    // The controller covers the battery group and nothing else, which leaves the other groups to
    // the named sensors.
    smc->add("TB0T", "sp78", 31);
    ThermalSampler::Readers readers;
    readers.smc = smc;
    // Two sensors share a name on purpose, and "battery gas" competes with the controller's
    // battery key.
    readers.hid = [] {
        return std::vector<std::pair<std::string, double>>{
            {"NAND CH0 temp", 35}, {"PMU tdie1", 50}, {"PMU tdie1", 54}, {"battery gas", 29}};
    };
    readers.root = "/nonexistent-root";
    const auto sampler = ThermalSampler::make(true, true, readers);
    ASSERT_EQ(sampler.sources.size(), 2u);
    const auto snapshot = sampler.sample(ThermalStateLevel::nominal, Date(1));
    std::vector<std::string> keys;
    for (const auto& sensor : snapshot.sensors) {
        keys.push_back(sensor.key);
    }
    // Sensors of the first source lead. "battery gas" is absent because its group was already
    // filled, and the second "PMU tdie1" gets a number so that keys stay unique.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"TB0T", "NAND CH0 temp", "PMU tdie1", "PMU tdie1 #2"}));
    EXPECT_EQ(snapshot.sensors[2].group, SensorGroup::soc);
    EXPECT_EQ(snapshot.sensors[1].group, SensorGroup::ssd);
    // 31 is the controller's value. The 29 of the named battery sensor must not replace it or be
    // averaged into it.
    EXPECT_EQ(snapshot.batteryTemperature.value, 31);
    EXPECT_EQ(snapshot.batteryTemperature.provenance, Provenance::undocumentedSMC);
    // No sensor is in the CPU group, so the SoC die sensors stand in for it: (50 + 54) / 2 = 52.
    // The peak is the 54 of the second one.
    EXPECT_EQ(snapshot.cpuTemperature.value, 52);
    // The named sensors are the kernel's industrial-I/O thermometers.
    EXPECT_EQ(snapshot.cpuTemperature.note, "Average of 2 SoC die sensor(s); kernel sensor files");
    EXPECT_EQ(snapshot.cpuPeakTemperature->note,
              "Hottest of 2 SoC die sensor(s) (PMU tdie1 #2); kernel sensor files");
    // The controller answers "no fan" before the named sensors are asked.
    EXPECT_EQ(snapshot.fanStatus, MetricStatus::unsupported("No fan"));
}

TEST(ThermalSampler, Fans) {
    auto smc = std::make_shared<ScriptedController>();
    // The controller claims two fans but has keys for the first alone. The second is left out of
    // the list, and the missing lower limit of the first stays empty instead of becoming 0.
    smc->add("FNum", "ui8 ", 2);
    smc->add("F0Ac", "fpe2", 1200);
    smc->add("F0Mx", "fpe2", 6000);
    auto source = std::make_shared<SMCSensorSource>(smc, true);
    const auto one = withSources({source}).sample(ThermalStateLevel::nominal, Date(1));
    EXPECT_EQ(one.fanStatus, MetricStatus::ok());
    EXPECT_EQ(one.fans, (std::vector<FanReading>{FanReading{0, 1200, std::nullopt, 6000}}));

    // A count without a single speed is a failed reading and not a machine without fans, so the
    // status is unavailable and quotes the count.
    auto silent = std::make_shared<ScriptedController>();
    silent->add("FNum", "ui8 ", 2);
    auto silentSource = std::make_shared<SMCSensorSource>(silent, true);
    EXPECT_EQ(withSources({silentSource}).sample(ThermalStateLevel::nominal, Date(1)).fanStatus,
              MetricStatus::unavailable("The SMC reports 2 fan(s) but returned no speed"));
    auto named = std::make_shared<HIDSensorSource>(
        [] { return std::vector<std::pair<std::string, double>>{}; });
    // An unavailable answer does not end the search: the next source is asked too, and its message
    // is the one that remains. The unsupported "No fan" in the previous test did end it.
    EXPECT_EQ(
        withSources({silentSource, named}).sample(ThermalStateLevel::nominal, Date(1)).fanStatus,
        MetricStatus::unavailable("This source does not expose fans"));

    // A count that is missing and one that is not a number are treated alike, as no fan. A NaN
    // must not reach a conversion to an integer, whose result would be undefined.
    for (const std::optional<double> count :
         {std::optional<double>(), std::optional<double>(NAN)}) {
        auto noCount = std::make_shared<ScriptedController>();
        if (count) {
            noCount->add("FNum", "flt ", *count);
        }
        const auto snapshot = withSources({std::make_shared<SMCSensorSource>(noCount, true)})
                                  .sample(ThermalStateLevel::nominal, Date(1));
        EXPECT_EQ(snapshot.fanStatus, MetricStatus::unsupported("No fan"));
    }
    // The count is read once and kept.
    const int reads = smc->reads;
    source->fans();
    // Asking for the count again would make it five. Besides the count the table holds just two
    // fan keys, so the four lookups include misses, which read() counts too.
    EXPECT_EQ(smc->reads, reads + 4);
}

TEST(ThermalSampler, PowerAndHottestRule) {
    // Both values lie outside the accepted range: 0 W cannot be the draw of a running computer and
    // 500 W is refused as implausible. The reading then has no value at all, instead of a clamped
    // one.
    for (const double watts : {0.0, 500.0}) {
        auto smc = std::make_shared<ScriptedController>();
        smc->add("PSTR", "flt ", watts);
        const auto snapshot = withSources({std::make_shared<SMCSensorSource>(smc, true)})
                                  .sample(ThermalStateLevel::nominal, Date(1));
        EXPECT_FALSE(snapshot.systemPowerWatts.value);
        EXPECT_EQ(snapshot.systemPowerWatts.status,
                  MetricStatus::unavailable("No system power sensor published"));
    }
    auto smc = std::make_shared<ScriptedController>();
    smc->add("PSTR", "flt ", 21.5);
    // Two equally hot sensors. The note below has to name Tg01, so a later sensor must be strictly
    // hotter to take over.
    smc->add("Tg01", "flt ", 45);
    smc->add("Tg02", "flt ", 45);
    const auto snapshot = withSources({std::make_shared<SMCSensorSource>(smc, true)})
                              .sample(ThermalStateLevel::nominal, Date(3));
    EXPECT_EQ(snapshot.systemPowerWatts.value, 21.5);
    EXPECT_EQ(snapshot.systemPowerWatts.provenance, Provenance::undocumentedSMC);
    EXPECT_EQ(snapshot.gpuTemperature.note,
              "Hottest of 2 GPU sensor(s) (Tg01); undocumented source");
    // The message speaks of SoC die sensors because that group is the last one tried for the CPU
    // figure, after the CPU group itself came up empty.
    EXPECT_EQ(
        snapshot.cpuTemperature.status,
        MetricStatus::unavailable("No SoC die sensor was identified among the readable sensors"));
    // Without a sensor to choose from there is no peak reading, not even one that carries a
    // failure status.
    EXPECT_FALSE(snapshot.cpuPeakTemperature);
}

TEST(ThermalSampler, NoSourceAndSensorsTurnedOff) {
    // With no source, temperature and fans are unsupported by the computer. Power is merely
    // unavailable, the same answer as when a source exists but has no usable power key.
    const auto none = withSources({}).sample(ThermalStateLevel::serious, Date(1));
    EXPECT_EQ(
        none.cpuTemperature.status,
        MetricStatus::unsupported("No readable temperature sensor interface on this computer"));
    EXPECT_EQ(none.fanStatus,
              MetricStatus::unsupported("No readable fan interface on this computer"));
    EXPECT_EQ(none.systemPowerWatts.status,
              MetricStatus::unavailable("No system power sensor published"));

    // The first argument turns sensor reading off. The heat level does not come from a sensor and
    // is passed through all the same.
    const auto off = ThermalSampler::make(false, false).sample(ThermalStateLevel::fair, Date(1));
    // One text for temperature and fans, so a reader can tell a choice in Settings from missing
    // hardware.
    const auto turnedOff = MetricStatus::unavailable("Sensor reading is turned off in Settings");
    EXPECT_EQ(off.state, ThermalStateLevel::fair);
    EXPECT_EQ(off.cpuTemperature.status, turnedOff);
    EXPECT_EQ(off.systemPowerWatts.unit, "W");
    EXPECT_EQ(off.fanStatus, turnedOff);
    EXPECT_FALSE(off.cpuPeakTemperature);

    auto refreshed = ThermalSampler::refreshingState(off, ThermalStateLevel::critical);
    EXPECT_EQ(refreshed.state, ThermalStateLevel::critical);
    // Setting the level back must give the old snapshot again, which proves that refreshingState()
    // touched nothing else.
    refreshed.state = off.state;
    EXPECT_EQ(refreshed, off);
}

TEST(ThermalSampler, KernelMonitorsOfAFixtureMachine) {
    FixtureTree tree;
    // Temperatures are in thousandths of a degree, so 27800 means 27.8 °C. The folder numbers
    // matter too: as text "hwmon10" sorts before "hwmon2", but the expected keys put coretemp of
    // hwmon2 ahead of the nvme drives, so folders are taken in numeric order. temp10_input claims
    // 150 °C and must not appear among the sensors.
    tree.write("/sys/class/hwmon/hwmon0/name", "acpitz\n")
        .write("/sys/class/hwmon/hwmon0/temp1_input", "27800\n")
        .write("/sys/class/hwmon/hwmon2/name", "coretemp\n")
        .write("/sys/class/hwmon/hwmon2/temp1_label", "Package id 0\n")
        .write("/sys/class/hwmon/hwmon2/temp1_input", "61000\n")
        .write("/sys/class/hwmon/hwmon2/temp2_label", "Core 0\n")
        .write("/sys/class/hwmon/hwmon2/temp2_input", "59000\n")
        .write("/sys/class/hwmon/hwmon2/temp10_input", "150000\n")
        .write("/sys/class/hwmon/hwmon10/name", "nvme\n")
        .write("/sys/class/hwmon/hwmon10/temp1_label", "Composite\n")
        .write("/sys/class/hwmon/hwmon10/temp1_input", "38850\n")
        .write("/sys/class/hwmon/hwmon11/name", "nvme\n")
        .write("/sys/class/hwmon/hwmon11/temp1_label", "Composite\n")
        .write("/sys/class/hwmon/hwmon11/temp1_input", "41000\n")
        .write("/sys/class/hwmon/hwmon3/name", "thinkpad\n")
        .write("/sys/class/hwmon/hwmon3/fan1_input", "2900\n")
        .write("/sys/class/hwmon/hwmon3/fan2_input", "oops\n")
        .write("/sys/class/hwmon/hwmon3/fan3_input", "0\n")
        .write("/sys/class/hwmon/hwmon3/fan3_max", "5000\n")
        .write("/sys/class/thermal/thermal_zone0/type", "x86_pkg_temp\n")
        .write("/sys/class/thermal/thermal_zone0/temp", "63000\n")
        .write("/sys/class/thermal/thermal_zone1/type", "iwlwifi_1\n")
        .write("/sys/class/thermal/thermal_zone1/temp", "45000\n");
    ThermalSampler::Readers readers;
    readers.root = tree.root();
    const auto sampler = ThermalSampler::make(true, false, readers);
    // One source for the hardware monitors and one for the thermal zones.
    ASSERT_EQ(sampler.sources.size(), 2u);
    const auto snapshot = sampler.sample(ThermalStateLevel::nominal, Date(4));
    std::vector<std::string> keys;
    for (const auto& sensor : snapshot.sensors) {
        keys.push_back(sensor.key);
    }
    // The zones add nothing: every group they cover is already covered by the monitors.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"acpitz temp1", "coretemp Package id 0", "coretemp Core 0",
                                        "nvme Composite", "nvme Composite #2"}));
    // (61 + 59) / 2 = 60. The acpitz sensor at 27.8 is not a CPU sensor and must not pull the
    // average down, and the 63 of the thermal zone is not mixed in either.
    EXPECT_EQ(snapshot.cpuTemperature.value, 60);
    EXPECT_EQ(snapshot.cpuTemperature.note, "Average of 2 CPU sensor(s); kernel sensor files")
        << "hwmon is the kernel's documented interface";
    // The SSD figure is the hottest drive, 41 and not 38.85 or a mean of the two.
    EXPECT_EQ(snapshot.ssdTemperature.value, 41);
    EXPECT_EQ(snapshot.fanStatus, MetricStatus::ok());
    // The index is the file number less one, so the unreadable fan2 leaves a gap between 0 and 2
    // and the remaining fans keep their identity. A fan at 0 rpm is standing still, which is a
    // valid reading.
    EXPECT_EQ(snapshot.fans,
              (std::vector<FanReading>{FanReading{0, 2900, std::nullopt, std::nullopt},
                                       FanReading{2, 0, std::nullopt, 5000}}));
    // Monitors are grouped by chip name together with the label, zones by their type alone. An
    // empty label is allowed when the chip name decides.
    EXPECT_EQ(HwmonSensorSource::group("k10temp", "Tctl"), SensorGroup::cpu);
    EXPECT_EQ(HwmonSensorSource::group("BAT0", ""), SensorGroup::battery);
    EXPECT_EQ(ThermalZoneSensorSource::group("x86_pkg_temp"), SensorGroup::cpu);
    EXPECT_EQ(ThermalZoneSensorSource::group("TCPU"), SensorGroup::cpu);
    EXPECT_EQ(ThermalZoneSensorSource::group("acpitz"), SensorGroup::other);

    // With the monitors gone the zones become the only source and now supply the CPU figure, 63000
    // / 1000 = 63.
    tree.remove("/sys/class/hwmon");
    const auto zonesOnly = ThermalSampler::make(true, false, readers);
    ASSERT_EQ(zonesOnly.sources.size(), 1u);
    const auto fromZones = zonesOnly.sample(ThermalStateLevel::nominal, Date(5));
    EXPECT_EQ(fromZones.cpuTemperature.value, 63);
    EXPECT_EQ(fromZones.fanStatus, MetricStatus::unavailable("This source does not expose fans"));
}

// The industrial-I/O thermometers (a sensor hub's among them) are the named-sensor source
// here: read before the monitors, listed beside them, and never hiding a monitor's sensor of
// the same group.
TEST(ThermalSampler, IndustrialIOThermometersJoinTheMonitors) {
    FixtureTree tree;
    // The first thermometer gives a raw value and a scale, 2450 * 10 = 24500 thousandths or 24.5
    // °C, while the second gives the finished figure of 31000 thousandths. Both forms have to be
    // understood.
    tree.write("/sys/class/hwmon/hwmon0/name", "coretemp\n")
        .write("/sys/class/hwmon/hwmon0/temp1_input", "55000\n")
        .write("/sys/class/hwmon/hwmon1/name", "acpitz\n")
        .write("/sys/class/hwmon/hwmon1/temp1_input", "40000\n")
        .write("/sys/bus/iio/devices/iio:device0/name", "temperature\n")
        .write("/sys/bus/iio/devices/iio:device0/in_temp_raw", "2450\n")
        .write("/sys/bus/iio/devices/iio:device0/in_temp_scale", "10\n")
        .write("/sys/bus/iio/devices/iio:device1/name", "battery thermistor\n")
        .write("/sys/bus/iio/devices/iio:device1/in_temp_input", "31000\n");
    ThermalSampler::Readers readers;
    readers.root = tree.root();
    const auto sampler = ThermalSampler::make(true, false, readers);
    ASSERT_EQ(sampler.sources.size(), 2u);
    // The thermometers must come before the monitors in the list, because sources are asked in
    // that order.
    EXPECT_EQ(sampler.sources[0]->provenance(), Provenance::undocumentedHID);
    const auto snapshot = sampler.sample(ThermalStateLevel::nominal, Date(1));
    std::vector<std::pair<std::string, Provenance>> keys;
    for (const auto& sensor : snapshot.sensors) {
        keys.emplace_back(sensor.key, sensor.provenance);
    }
    // Within the named-sensor source the order is by name: "battery thermistor" leads although it
    // is on device1. The acpitz monitor is still listed even though "temperature" was read first.
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, Provenance>>{
                        {"battery thermistor", Provenance::undocumentedHID},
                        {"temperature", Provenance::undocumentedHID},
                        {"coretemp temp1", Provenance::publicAPI},
                        {"acpitz temp1", Provenance::publicAPI}}));
    // 55 comes from the coretemp monitor. The thermometer that is simply called "temperature" does
    // not pass for a CPU sensor.
    EXPECT_EQ(snapshot.cpuTemperature.value, 55);
    EXPECT_EQ(snapshot.batteryTemperature.value, 31);

    // Sensor access turned off reads none of them.
    EXPECT_TRUE(ThermalSampler::make(false, false, readers).sources.empty());
}

// The computer's draw where no sensor source gives one: the battery while it runs the
// computer, else a hardware power meter, else the processor's energy counters, each named.
TEST(ThermalSampler, TheComputersDrawFromTheKernelsMeters) {
    FixtureTree tree;
    // Power files count in millionths of a watt and energy files in millionths of a joule. Several
    // entries are decoys: the card's 40 W, the instant 99 W beside the average of 23.5 W, and the
    // "core" counter, which is part of package-0 and would be counted twice.
    tree.write("/sys/class/power_supply/BAT0/type", "Battery\n")
        .write("/sys/class/power_supply/BAT0/status", "Discharging\n")
        .write("/sys/class/power_supply/BAT0/power_now", "11250000\n")
        .write("/sys/class/power_supply/BAT0/health", "Good\n")
        // A graphics card's meter measures only the card.
        .write("/sys/class/hwmon/hwmon0/name", "amdgpu\n")
        .write("/sys/class/hwmon/hwmon0/power1_average", "40000000\n")
        .write("/sys/class/hwmon/hwmon1/name", "power_meter\n")
        .write("/sys/class/hwmon/hwmon1/power1_average", "23500000\n")
        .write("/sys/class/hwmon/hwmon1/power1_input", "99000000\n")
        .write("/sys/class/powercap/intel-rapl:0/name", "package-0\n")
        .write("/sys/class/powercap/intel-rapl:0/energy_uj", "1000000\n")
        .write("/sys/class/powercap/intel-rapl:0/max_energy_range_uj", "262143328850\n")
        .write("/sys/class/powercap/intel-rapl:0:0/name", "core\n")
        .write("/sys/class/powercap/intel-rapl:0:0/energy_uj", "5\n");
    ThermalSampler::Readers readers;
    readers.root = tree.root();
    const auto sampler = ThermalSampler::make(true, false, readers);
    // Battery, hardware meter and energy counters. The graphics card's meter is not among them.
    ASSERT_EQ(sampler.powerMeters.size(), 3u);
    EXPECT_TRUE(sampler.sources.empty()) << "power meters are no temperature sources";
    // The time is passed in by hand, since the energy counters divide by the time between two
    // samples. Later calls must use later times.
    const auto power = [&](double at) {
        return sampler.sample(ThermalStateLevel::nominal, Date(at)).systemPowerWatts;
    };

    // All three meters have something to read here, and the battery goes first while it
    // discharges.
    const auto onBattery = power(100);
    EXPECT_EQ(onBattery.value, 11.25);
    EXPECT_EQ(onBattery.note, "What the battery delivers (power_now)");
    EXPECT_EQ(onBattery.provenance, Provenance::publicAPI);

    // A charging battery measures what flows into it, not what the computer draws, so the next
    // meter has to answer.
    tree.write("/sys/class/power_supply/BAT0/status", "Charging\n");
    const auto meter = power(102);
    EXPECT_EQ(meter.value, 23.5);
    EXPECT_EQ(meter.note, "Hardware power meter \"power_meter\" (hwmon)");

    // Without a meter: the packages' counters, a rate between two readings.
    tree.remove("/sys/class/hwmon/hwmon1");
    // A new sampler, whose energy counters have no earlier reading to compare with.
    const auto counters = ThermalSampler::make(true, false, readers);
    ASSERT_EQ(counters.powerMeters.size(), 2u);
    const auto counted = [&](double at) {
        return counters.sample(ThermalStateLevel::nominal, Date(at)).systemPowerWatts;
    };
    // No meter gives a value on this call, and the status shown is the battery's, the first in the
    // order.
    EXPECT_EQ(counted(200).status,
              MetricStatus::unavailable(
                  "The battery measures the computer's draw only while it runs on battery"))
        << "the first reading is only a base";
    // From 1000000 to 31000000 is 30 J, used within the 2 s between the samples, hence 15 W.
    tree.write("/sys/class/powercap/intel-rapl:0/energy_uj", "31000000\n");
    const auto rate = counted(202);
    EXPECT_EQ(rate.value, 15);
    EXPECT_EQ(rate.note,
              "The processor's energy counters (RAPL); the rest of the computer is not included");
    // A counter that wrapped at the end of its range still gives the energy used.
    tree.write("/sys/class/powercap/intel-rapl:0/energy_uj", "19000000\n");
    // The counter fell from 31000000 to 19000000, so one full range is added: 19000000 - 31000000
    // + 32000000 = 20000000, or 20 J. Over 2 s that makes 10 W. The range is shrunk here to keep
    // the numbers small.
    tree.write("/sys/class/powercap/intel-rapl:0/max_energy_range_uj", "32000000\n");
    EXPECT_EQ(counted(204).value, 10);
    // Just 0.01 s after the previous sample. Dividing by so little time would turn a small step of
    // the counter into a wild figure.
    EXPECT_FALSE(counted(204.01).value) << "too short an interval";

    // The platform's own domain covers the whole platform and is taken alone.
    tree.write("/sys/class/powercap/intel-rapl:1/name", "psys\n")
        .write("/sys/class/powercap/intel-rapl:1/energy_uj", "0\n");
    // Built again after the psys folder was added, so that the new domain takes part in the search
    // for meters.
    const auto platform = ThermalSampler::make(true, false, readers);
    // The result is dropped on purpose. This call just stores the base from which the next one
    // measures.
    platform.sample(ThermalStateLevel::nominal, Date(300));
    tree.write("/sys/class/powercap/intel-rapl:1/energy_uj", "50000000\n");
    const auto whole = platform.sample(ThermalStateLevel::nominal, Date(302)).systemPowerWatts;
    // 50 J over 2 s. The package is part of the platform, so adding its counter would count the
    // same energy twice.
    EXPECT_EQ(whole.value, 25);
    EXPECT_EQ(whole.note, "The platform's energy counter (RAPL psys)");

    // Nothing to read at all: the sampler says so.
    tree.remove("/sys/class/powercap");
    tree.remove("/sys/class/power_supply");
    // The graphics card's monitor is still in the tree, so the empty list of meters also confirms
    // that it does not count as one.
    const auto none = ThermalSampler::make(true, false, readers);
    EXPECT_TRUE(none.powerMeters.empty());
    EXPECT_EQ(none.sample(ThermalStateLevel::nominal, Date(400)).systemPowerWatts.status,
              MetricStatus::unavailable("No system power sensor published"));

    // Counters the kernel keeps from this user (a folder stands in for a file it may not read).
    tree.write("/sys/class/powercap/intel-rapl:0/name", "package-0\n")
        .makeFolder("/sys/class/powercap/intel-rapl:0/energy_uj");
    // The domain's name can be read but its energy cannot, which is how the sampler tells a closed
    // counter from an absent one. The battery was removed before, so its message cannot hide this
    // one.
    const auto closed = ThermalSampler::make(true, false, readers);
    EXPECT_EQ(closed.sample(ThermalStateLevel::nominal, Date(500)).systemPowerWatts.status,
              MetricStatus::unavailable("The processor's energy counters (RAPL) are readable "
                                        "only by root on this computer"));
}

TEST(ThermalSmoothing, MovesTowardTheNewValueWithinAMinute) {
    // The note is the same for all provenances, so a test that needs the wording of another source
    // has to replace it.
    const auto withCPU = [](double celsius, Provenance provenance) {
        auto snapshot = ThermalSnapshot::empty();
        snapshot.cpuTemperature = Reading(celsius, "°C", provenance, MetricStatus::ok(), Date(1),
                                          "Average of 4 CPU sensor(s); undocumented source");
        return snapshot;
    };
    const auto previous = withCPU(50, Provenance::undocumentedSMC);
    const auto next = withCPU(60, Provenance::undocumentedSMC);
    const auto smoothed = ThermalSmoothing::smooth(next, previous, 5);
    // The share of the step that is taken is 1 - exp(-seconds / 10). After 5 s that is about
    // 0.393, so a rise from 50 to 60 shows as 53.93.
    EXPECT_DOUBLE_EQ(*smoothed.cpuTemperature.value, 50 + (1 - std::exp(-0.5)) * 10);
    EXPECT_NEAR(*smoothed.cpuTemperature.value, 53.93, 0.005);
    EXPECT_EQ(smoothed.cpuTemperature.note,
              "Average of 4 CPU sensor(s), smoothed over about 10 s; undocumented source");
    // The remark on smoothing goes before the semicolon, ahead of the part that names the source,
    // and this must work for either wording of that part.
    auto fromHwmon = withCPU(60, Provenance::publicAPI);
    fromHwmon.cpuTemperature.note = "Average of 2 CPU sensor(s); kernel sensor files";
    auto hwmonBefore = withCPU(50, Provenance::publicAPI);
    EXPECT_EQ(ThermalSmoothing::smooth(fromHwmon, hwmonBefore, 5).cpuTemperature.note,
              "Average of 2 CPU sensor(s), smoothed over about 10 s; kernel sensor files");
    // After a full minute the old value says too little about the present, so the new snapshot
    // comes back unchanged, note included.
    EXPECT_EQ(ThermalSmoothing::smooth(next, previous, 60), next);
    // No time has passed, so there is nothing to weigh. The weight formula would give 0 here and
    // keep the old 50, but the new reading is wanted.
    EXPECT_EQ(ThermalSmoothing::smooth(next, previous, 0), next);
    // Values from different sources are not blended, since they may come from different sensors.
    // The change of source shows at once as the full 60.
    EXPECT_EQ(ThermalSmoothing::smooth(withCPU(60, Provenance::undocumentedHID), previous, 5),
              withCPU(60, Provenance::undocumentedHID));
}

// Runs against the real kernel files, so it can assert just what holds on a computer with sensors
// as well as on one without, such as a virtual machine.
TEST(ThermalSampler, ThisMachine) {
    const auto sampler = ThermalSampler::make(true, false);
    const auto snapshot = sampler.sample(ThermalStateReader::current(), Date::now());
    // The set of sources decides which outcome is expected: none means that temperature is
    // unsupported, and if there is one, at least one sensor should be listed.
    if (sampler.sources.empty()) {
        EXPECT_EQ(
            snapshot.cpuTemperature.status,
            MetricStatus::unsupported("No readable temperature sensor interface on this computer"));
    } else {
        EXPECT_FALSE(snapshot.sensors.empty());
    }
}

} // namespace
} // namespace orvane
