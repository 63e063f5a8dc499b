/*
 * Pins down, word for word, what the thermal diagnosis says about hand-built snapshots. A case
 * takes quiet() or the empty snapshot, changes a few readings, passes it to
 * ThermalDiagnosis::diagnose and compares the observations, hypotheses and unknowns that come
 * back. The baseline of quiet() is cool and lightly loaded, so a hypothesis in a test follows from
 * what that test changed. Exact strings and list positions are compared, which means that a change
 * of wording, rounding or order in the diagnosis shows up here.
 */
#include "OrvaneMetrics/Diagnosis/ThermalDiagnosis.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// The sample time and source are fixed, so two readings of the same value are equal.
Reading celsius(double value) {
    return Reading(value, "°C", Provenance::undocumentedSMC, MetricStatus::ok(), Date(1));
}

// A quiet machine: nominal, 50 °C, fans readable, load measured and low, no GPU figure, no
// battery.
SystemSnapshot quiet() {
    auto snapshot = SystemSnapshot::empty();
    snapshot.thermal.cpuTemperature = celsius(50);
    snapshot.thermal.fanStatus = MetricStatus::ok();
    // The fraction on the first fan is deliberate: the expected text shows 1850 rpm for 1850.7, so
    // speeds are cut to whole numbers, not rounded.
    snapshot.thermal.fans = {FanReading{0, 1850.7, {}, {}}, FanReading{1, 2000, {}, {}}};
    // A nonzero interval marks the load as measured. With 0 the diagnosis lists CPU load among the
    // unknowns, as LoadHypotheses checks.
    snapshot.cpu.intervalSeconds = 2;
    snapshot.cpu.totalPercent = 10;
    snapshot.cpu.logicalCores = 8;
    snapshot.gpu.utilizationPercent = Reading::unsupported(
        "No graphics device reports its load here", "%", Provenance::ioRegistry);
    return snapshot;
}

// An empty `cpu` stands for a process without a figure yet, which is different from one that
// measured 0 %.
ProcessSample process(std::string name, std::int32_t pid, std::optional<double> cpu) {
    ProcessSample sample;
    sample.identity = ProcessIdentity{pid, 1};
    sample.name = std::move(name);
    sample.appName = sample.name;
    sample.cpuPercent = cpu;
    return sample;
}

// Keeps the order of the hypotheses, so comparing the result also checks how they are ranked.
std::vector<std::string> titles(const Diagnosis& diagnosis) {
    std::vector<std::string> result;
    for (const auto& hypothesis : diagnosis.hypotheses) {
        result.push_back(hypothesis.title);
    }
    return result;
}

TEST(ThermalDiagnosis, QuietMachineJustBelowTheHotAverage) {
    auto snapshot = quiet();
    // 79.9 is printed as 80 °C but still yields no hypothesis, so the limit is applied to the
    // reading itself and not to the rounded text.
    snapshot.thermal.cpuTemperature = celsius(79.9);
    snapshot.thermal.cpuPeakTemperature = celsius(84.4);
    const auto diagnosis = ThermalDiagnosis::diagnose(snapshot);
    const std::vector<std::string> observations{
        "Heat level reported by the system: Nominal.",
        "Processor temperature: 80 °C on average; hottest single sensor 84 °C.",
        "Fans: 1850 rpm, 2000 rpm.",
        "CPU load: 10 % of all 8 cores.",
        "Nothing indicates a thermal problem right now.",
    };
    EXPECT_EQ(diagnosis.observations, observations);
    EXPECT_TRUE(diagnosis.hypotheses.empty());
    const std::vector<std::string> unknowns{
        "Ambient temperature, airflow and what the computer is resting on are not measurable and "
        "strongly affect heat.",
        "GPU utilisation: No graphics device reports its load here.",
    };
    EXPECT_EQ(diagnosis.unknowns, unknowns);
    // Also covers the JSON form of a diagnosis without hypotheses, where an empty list has to come
    // back as an empty list.
    EXPECT_EQ(JSONValue::from(diagnosis).decode<Diagnosis>(), diagnosis);
}

TEST(ThermalDiagnosis, SeriousHeatWithoutFansSensorsOrGPU) {
    // Starts from the empty snapshot, not quiet(), so no fans or temperatures are left over from
    // the baseline.
    auto snapshot = SystemSnapshot::empty();
    snapshot.thermal.state = ThermalStateLevel::serious;
    snapshot.thermal.cpuTemperature = Reading::unsupported(
        "No readable temperature sensor interface on this computer", "°C", Provenance::publicAPI);
    snapshot.thermal.fanStatus =
        MetricStatus::unsupported("No readable fan interface on this computer");
    snapshot.gpu.utilizationPercent = Reading::unsupported(
        "No graphics device reports its load here", "%", Provenance::ioRegistry);
    snapshot.cpu.intervalSeconds = 2;
    snapshot.cpu.totalPercent = 12;
    snapshot.cpu.logicalCores = 4;
    const auto diagnosis = ThermalDiagnosis::diagnose(snapshot);
    // There is no temperature or fan line here. Readings that could not be taken move to the
    // unknowns below, together with the reason from their status, instead of being shown as zero.
    const std::vector<std::string> observations{
        "Heat level reported by the system: Serious.",
        "CPU load: 12 % of all 4 cores.",
    };
    EXPECT_EQ(diagnosis.observations, observations);
    const std::vector<std::string> unknowns{
        "Ambient temperature, airflow and what the computer is resting on are not measurable and "
        "strongly affect heat.",
        "CPU temperature: No readable temperature sensor interface on this computer.",
        "Fans: this machine exposes no fan reading.",
        "GPU utilisation: No graphics device reports its load here.",
    };
    EXPECT_EQ(diagnosis.unknowns, unknowns);
    ASSERT_EQ(diagnosis.hypotheses.size(), 1u);
    // A serious heat level with 12 % load leaves no measured cause, so the surroundings are
    // offered as a possible one.
    const auto& environment = diagnosis.hypotheses[0];
    EXPECT_EQ(environment.title, "Environment or blocked airflow");
    EXPECT_EQ(environment.likelihood, Hypothesis::Likelihood::possible);
    EXPECT_EQ(environment.evidence,
              (std::vector<Evidence>{{"measurement",
                                      "thermal state Serious with no dominant CPU/GPU load",
                                      "/sys/class/thermal"}}));
}

TEST(ThermalDiagnosis, LoadHypotheses) {
    // Load without a process list: 60 % in total on a warm machine is enough for a likely cause,
    // but the detail can name no process and says that the load is spread out.
    auto fair = quiet();
    fair.thermal.state = ThermalStateLevel::fair;
    fair.cpu.totalPercent = 60;
    auto diagnosis = ThermalDiagnosis::diagnose(fair);
    EXPECT_EQ(titles(diagnosis), (std::vector<std::string>{"CPU load is producing the heat"}));
    EXPECT_EQ(diagnosis.hypotheses[0].likelihood, Hypothesis::Likelihood::likely);
    EXPECT_EQ(diagnosis.hypotheses[0].detail,
              "Overall CPU load is high but spread over many processes.");

    // Here the heat shows in the temperature, 85 °C, while the system's own level stays nominal. A
    // total of 30 % is modest, but builder at 55 % still brings up the CPU, now merely as
    // possible, and the environment is listed after it.
    auto warm = quiet();
    warm.thermal.cpuTemperature = celsius(85);
    warm.cpu.totalPercent = 30;
    // The process without a CPU figure comes first in the list and must be skipped, not printed as
    // 0 %.
    warm.processes = {process("idle", 1, std::nullopt), process("builder", 812, 55)};
    diagnosis = ThermalDiagnosis::diagnose(warm);
    EXPECT_EQ(titles(diagnosis), (std::vector<std::string>{"CPU load is producing the heat",
                                                           "Environment or blocked airflow"}));
    EXPECT_EQ(diagnosis.hypotheses[0].likelihood, Hypothesis::Likelihood::possible);
    EXPECT_EQ(diagnosis.hypotheses[0].detail, "The busiest processes right now: builder (55 %). "
                                              "Per-process figures use 100 % = one core.");

    // A cool machine with a total of 10 % still gets a CPU hypothesis because single processes are
    // busy. Sorted by load they are b 120, d 70, a 50, c 50 and e 49.9. Three are named, and the
    // tie between a and c goes to a, which came first in the input.
    auto busy = quiet();
    busy.processes = {process("a", 1, 50), process("b", 2, 120), process("c", 3, 50),
                      process("d", 4, 70), process("e", 5, 49.9)};
    diagnosis = ThermalDiagnosis::diagnose(busy);
    ASSERT_EQ(diagnosis.hypotheses.size(), 1u);
    EXPECT_EQ(diagnosis.hypotheses[0].detail,
              "The busiest processes right now: b (120 %), d (70 %), a (50 %). Per-process "
              "figures use 100 % = one core.");
    // The total comes first, then the same three processes in the same order as in the detail
    // text. Each entry names the kernel file behind the figure.
    const std::vector<Evidence> evidence{
        {"measurement", "total CPU 10 %", "/proc/stat"},
        {"process", "b pid 2: 120 % CPU", "/proc/<pid>/stat"},
        {"process", "d pid 4: 70 % CPU", "/proc/<pid>/stat"},
        {"process", "a pid 1: 50 % CPU", "/proc/<pid>/stat"},
    };
    EXPECT_EQ(diagnosis.hypotheses[0].evidence, evidence);

    // The first sample has no interval to measure over. The message is at position 1 because the
    // note on ambient temperature and airflow holds position 0.
    auto first = quiet();
    first.cpu.intervalSeconds = 0;
    diagnosis = ThermalDiagnosis::diagnose(first);
    EXPECT_EQ(diagnosis.unknowns[1], "CPU load needs two samples; none yet.");
}

TEST(ThermalDiagnosis, GPUBatteryAndPower) {
    auto snapshot = quiet();
    snapshot.cpu.totalPercent = 45;
    snapshot.gpu.utilizationPercent =
        Reading(70, "%", Provenance::ioRegistry, MetricStatus::ok(), Date(1));
    // Begins with the no-battery record to get a complete set of battery fields, then fills in the
    // ones the diagnosis needs.
    snapshot.battery = BatterySnapshot::noBattery();
    snapshot.battery.isPresent = true;
    snapshot.battery.state = ChargingState::charging;
    // 41.25 lies exactly between two one-decimal values and is printed as 41.2, so a half does not
    // always go up here.
    snapshot.battery.temperatureCelsius = celsius(41.25);
    snapshot.battery.systemLoadWatts =
        Reading(18.6, "W", Provenance::ioRegistry, MetricStatus::ok(), Date(1));
    snapshot.thermal.state = ThermalStateLevel::fair;
    const auto diagnosis = ThermalDiagnosis::diagnose(snapshot);
    // Load and graphics are likely on a warm machine; the battery hypotheses follow.
    EXPECT_EQ(titles(diagnosis), (std::vector<std::string>{
                                     "CPU load is producing the heat", "GPU work is contributing",
                                     "Charging adds heat", "The battery itself is warm"}));
    EXPECT_EQ(diagnosis.hypotheses[2].evidence[0].detail, "charging state: charging");
    EXPECT_EQ(diagnosis.hypotheses[3].evidence[0].detail, "battery 41.2 °C");
    EXPECT_NE(std::find(diagnosis.observations.begin(), diagnosis.observations.end(),
                        "The battery is charging."),
              diagnosis.observations.end());
    // The power draw closes the observations, with 18.6 W rounded to 19 W.
    EXPECT_EQ(diagnosis.observations.back(), "System power draw: 19 W.");

    // Same two causes, other order. The total CPU load is just 10 % and one process at 60 % is
    // what points to the CPU, so the GPU at 50 % now goes ahead of it. The ranking follows the
    // strength of the signs, not a fixed sequence.
    auto reordered = quiet();
    reordered.thermal.state = ThermalStateLevel::fair;
    reordered.cpu.totalPercent = 10;
    reordered.processes = {process("p", 9, 60)};
    reordered.gpu.utilizationPercent =
        Reading(50, "%", Provenance::ioRegistry, MetricStatus::ok(), Date(1));
    EXPECT_EQ(
        titles(ThermalDiagnosis::diagnose(reordered)),
        (std::vector<std::string>{"GPU work is contributing", "CPU load is producing the heat"}));
}

TEST(ThermalDiagnosis, FanWithoutAFiniteSpeedIsLeftOut) {
    // An infinite speed cannot be turned into a whole number of rpm, so that fan is dropped while
    // the other one is still reported. Position 2 is the fan line, after the heat level and the
    // temperature.
    auto snapshot = quiet();
    snapshot.thermal.fans = {FanReading{0, std::numeric_limits<double>::infinity(), {}, {}},
                             FanReading{1, 1200, {}, {}}};
    EXPECT_EQ(ThermalDiagnosis::diagnose(snapshot).observations[2], "Fans: 1200 rpm.");
}

TEST(ThermalDiagnosis, HypothesisJSONRefusesUnknownLikelihoods) {
    // The document is complete and valid apart from the likelihood, so 3 is the sole reason for
    // the refusal.
    const auto text = R"({"title":"t","detail":"d","likelihood":3,"evidence":[]})";
    EXPECT_THROW(JSONValue::parse(text).decode<Hypothesis>(), JSONDecodingError);
    // The number-to-likelihood conversion returns an empty result for an unknown number. The
    // exception above belongs to decoding, not to this function.
    EXPECT_FALSE(likelihood(-1));
    EXPECT_EQ(likelihood(2), Hypothesis::Likelihood::likely);
    // The unknowns are missing here. An absent list is an error and is not read as an empty one.
    EXPECT_THROW(JSONValue::parse(R"({"observations":[],"hypotheses":[]})").decode<Diagnosis>(),
                 JSONDecodingError);
}

} // namespace
} // namespace orvane
