/*
 * Builds a diagnosis in one pass over a snapshot, taking processor, fans, load, graphics, battery
 * and power in turn. A reading that exists becomes an observation, and several of those that are
 * missing become unknowns with their reason. Strong readings also add hypotheses, whose likelihood
 * depends on whether the machine counts as hot, which is decided once at the start. The closing
 * step looks at the hypotheses gathered so far, so it has to come after the sections that add
 * them.
 */
#include "OrvaneMetrics/Diagnosis/ThermalDiagnosis.hpp"

#include "OrvaneCore/Text/NumericConversion.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace orvane::ThermalDiagnosis {

namespace {

std::string reasonOf(const Reading& reading) {
    // A status without a reason still gives a phrase, so the sentences built from it never end in
    // a gap.
    return reading.status.reason().value_or("not available");
}

std::optional<double> measured(const Reading& reading) {
    return reading.value;
}

Evidence measurement(std::string detail, std::string source) {
    return Evidence{"measurement", std::move(detail), std::move(source)};
}

} // namespace

Diagnosis diagnose(const SystemSnapshot& snapshot) {
    Diagnosis diagnosis;
    const auto& thermal = snapshot.thermal;
    const std::string stateLabel(label(thermal.state));
    const auto cpuTemperature = measured(thermal.cpuTemperature);
    // A state other than nominal is enough by itself, even when no temperature could be read. With
    // a nominal state the average decides: 80 °C counts as hot, 79.9 °C does not.
    const bool hot = thermal.state != ThermalStateLevel::nominal ||
                     (cpuTemperature && *cpuTemperature >= hotAverageCelsius);

    diagnosis.observations.push_back("Heat level reported by the system: " + stateLabel + ".");
    diagnosis.unknowns.push_back(
        "Ambient temperature, airflow and what the computer is resting on are "
        "not measurable and strongly affect heat.");

    // Processor temperature.
    if (cpuTemperature) {
        std::string suffix;
        // Two things can be absent here: the peak reading itself and the value inside it. The peak
        // is mentioned only beside an average, so without an average it is not reported.
        if (thermal.cpuPeakTemperature && thermal.cpuPeakTemperature->value) {
            suffix = fmt::format("; hottest single sensor {:.0f} °C",
                                 *thermal.cpuPeakTemperature->value);
        }
        diagnosis.observations.push_back(
            fmt::format("Processor temperature: {:.0f} °C on average{}.", *cpuTemperature, suffix));
    } else {
        diagnosis.unknowns.push_back("CPU temperature: " + reasonOf(thermal.cpuTemperature) + ".");
    }

    // Fans.
    const auto& fanStatus = thermal.fanStatus.storage();
    // The status splits three ways: unsupported means there is no fan reading at all, Ok lists the
    // speeds, and any other status is reported as unreadable.
    if (std::holds_alternative<MetricStatus::Unsupported>(fanStatus)) {
        diagnosis.unknowns.push_back("Fans: this machine exposes no fan reading.");
    } else if (std::holds_alternative<MetricStatus::Ok>(fanStatus)) {
        std::string speeds;
        for (const auto& fan : thermal.fans) {
            // A speed that is not a finite number is no speed to write.
            if (!std::isfinite(fan.rpm)) {
                continue;
            }
            // Only the first speed goes without a separator, so 1200 and 1350 become "1200 rpm,
            // 1350 rpm".
            speeds +=
                (speeds.empty() ? "" : ", ") + std::to_string(saturatingInt64(fan.rpm)) + " rpm";
        }
        diagnosis.observations.push_back("Fans: " + speeds + ".");
    } else {
        diagnosis.unknowns.push_back("Fan speed is not readable.");
    }

    // Processor load.
    std::vector<Hypothesis> hypotheses;
    const auto& cpu = snapshot.cpu;
    // Written as a negated comparison so that a NaN interval also counts as having no load figure
    // yet.
    if (!(cpu.intervalSeconds > 0)) {
        diagnosis.unknowns.push_back("CPU load needs two samples; none yet.");
    } else {
        diagnosis.observations.push_back(
            fmt::format("CPU load: {:.0f} % of all {} cores.", cpu.totalPercent, cpu.logicalCores));
        // Holds pointers into the snapshot's process list, which stays unchanged for the whole
        // call, so no samples are copied.
        std::vector<const ProcessSample*> busy;
        for (const auto& process : snapshot.processes) {
            if (process.cpuPercent && *process.cpuPercent >= 50) {
                busy.push_back(&process);
            }
        }
        // The comparison may dereference the percentages because the filter above admitted only
        // processes that have one. Equal loads keep their snapshot order.
        std::stable_sort(busy.begin(), busy.end(), [](const auto* a, const auto* b) {
            return *a->cpuPercent > *b->cpuPercent;
        });
        if (busy.size() > 3) {
            busy.resize(3);
        }
        // The two limits use different scales: the total is a share of all cores, while a process
        // counts 100 % per core. On 8 cores one process at 100 % is only 12.5 % of the total, so
        // the total alone would miss it.
        if (cpu.totalPercent >= 40 || !busy.empty()) {
            Hypothesis hypothesis;
            hypothesis.title = "CPU load is producing the heat";
            if (!busy.empty()) {
                std::string named;
                for (const auto* process : busy) {
                    named += (named.empty() ? "" : ", ") +
                             fmt::format("{} ({:.0f} %)", process->name, *process->cpuPercent);
                }
                hypothesis.detail = "The busiest processes right now: " + named +
                                    ". Per-process figures use 100 % = one core.";
            } else {
                hypothesis.detail = "Overall CPU load is high but spread over many processes.";
            }
            // A busy process alone never makes this likely. In the 8-core case the total of 12.5 %
            // is below 40, so the cause stays possible even on a hot machine, and the closing step
            // may still add the environment.
            hypothesis.likelihood = cpu.totalPercent >= 40 && hot
                                        ? Hypothesis::Likelihood::likely
                                        : Hypothesis::Likelihood::possible;
            hypothesis.evidence.push_back(measurement(
                fmt::format("total CPU {:.0f} %", cpu.totalPercent), "/proc/stat"));
            for (const auto* process : busy) {
                hypothesis.evidence.push_back(
                    Evidence{"process",
                             fmt::format("{} pid {}: {:.0f} % CPU", process->name,
                                         process->identity.pid, *process->cpuPercent),
                             "/proc/<pid>/stat"});
            }
            hypotheses.push_back(std::move(hypothesis));
        }
    }

    // Graphics processor.
    if (const auto gpu = measured(snapshot.gpu.utilizationPercent)) {
        diagnosis.observations.push_back(fmt::format("GPU utilisation: {:.0f} %.", *gpu));
        // The unrounded value is compared, so 49.6 % is shown as 50 % above yet adds no
        // hypothesis.
        if (*gpu >= 50) {
            hypotheses.push_back(Hypothesis{
                "GPU work is contributing",
                "The GPU is busy. Which process drives it cannot be attributed on this system "
                "without driver-specific interfaces.",
                hot ? Hypothesis::Likelihood::likely : Hypothesis::Likelihood::possible,
                {measurement(fmt::format("GPU {:.0f} %", *gpu),
                             "gpu_busy_percent of the graphics device")}});
        }
    } else {
        diagnosis.unknowns.push_back(
            "GPU utilisation: " + reasonOf(snapshot.gpu.utilizationPercent) + ".");
    }

    // Battery.
    const auto& battery = snapshot.battery;
    if (battery.isPresent) {
        if (battery.state == ChargingState::charging) {
            std::string suffix;
            if (const auto watts = measured(battery.batteryPowerWatts)) {
                // The sign is dropped because the words already give the direction, so -18 and 18
                // both read as 18 W.
                suffix = fmt::format(" ({:.0f} W into the battery)", std::fabs(*watts));
            }
            diagnosis.observations.push_back("The battery is charging" + suffix + ".");
            // Charging stays merely possible even on a hot machine, so by itself it does not keep
            // the environment from being named as well.
            hypotheses.push_back(Hypothesis{
                "Charging adds heat",
                "Charging warms the battery and the power circuitry, especially fast charging "
                "from a low level. It adds to, rather than replaces, heat from load.",
                Hypothesis::Likelihood::possible,
                {measurement("charging state: charging" + suffix, "AppleSmartBattery")}});
        }
        if (const auto celsius = measured(battery.temperatureCelsius)) {
            diagnosis.observations.push_back(
                fmt::format("Battery temperature: {:.0f} °C.", *celsius));
            if (*celsius >= 40) {
                hypotheses.push_back(Hypothesis{
                    "The battery itself is warm",
                    "Above roughly 35–40 °C the system may slow or pause charging to protect the "
                    "battery.",
                    Hypothesis::Likelihood::possible,
                    {measurement(fmt::format("battery {:.1f} °C", *celsius),
                                 "AppleSmartBattery")}});
            }
        }
    }

    // Power draw.
    auto power = measured(thermal.systemPowerWatts);
    // The thermal reading has priority and the battery's load figure only fills in for it. If both
    // are missing, nothing is said about power, not even among the unknowns.
    if (!power) {
        power = measured(battery.systemLoadWatts);
    }
    if (power) {
        diagnosis.observations.push_back(fmt::format("System power draw: {:.0f} W.", *power));
    }

    // Closing.
    const bool anyLikely = std::any_of(hypotheses.begin(), hypotheses.end(), [](const auto& h) {
        return h.likelihood == Hypothesis::Likelihood::likely;
    });
    // A hot machine with nothing better than possible causes also gets the surroundings as a
    // candidate. The quiet message needs both a cool machine and no hypotheses, so a cool machine
    // with a busy process gets neither.
    if (hot && !anyLikely) {
        hypotheses.push_back(Hypothesis{
            "Environment or blocked airflow",
            "The computer is warm without a measured load that explains it. A hot room, direct "
            "sun, a "
            "soft surface or (on models with fans) dust would do this, but none of these can be "
            "measured.",
            Hypothesis::Likelihood::possible,
            {measurement("thermal state " + stateLabel + " with no dominant CPU/GPU load",
                         "/sys/class/thermal")}});
    } else if (!hot && hypotheses.empty()) {
        diagnosis.observations.push_back("Nothing indicates a thermal problem right now.");
    }

    // Highest likelihood first; the stable sort keeps causes of equal rank in the order they were
    // added, which puts processor load ahead of graphics and charging. When the environment was
    // added, no cause is likely, so it stays last.
    std::stable_sort(hypotheses.begin(), hypotheses.end(),
                     [](const auto& a, const auto& b) { return a.likelihood > b.likelihood; });
    diagnosis.hypotheses = std::move(hypotheses);
    return diagnosis;
}

} // namespace orvane::ThermalDiagnosis
