/*
 * Builds the list of sensor sources and power meters that work on this computer, then merges their
 * readings into one snapshot per pass. `make` fixes the order of both lists, and `sample` relies
 * on it as a priority: earlier sources claim sensor groups first, and the first usable fan or
 * power answer wins. Sources are asked for power before the meters. What cannot be measured still
 * gets an entry with a reason, so a snapshot is complete even with no source at all.
 */
#include "OrvaneMetrics/Samplers/ThermalSampler.hpp"

#include "OrvaneMetrics/Samplers/BatteryPowerMeter.hpp"
#include "OrvaneMetrics/Samplers/HIDThermalReader.hpp"
#include "OrvaneMetrics/Samplers/HwmonPowerMeter.hpp"
#include "OrvaneMetrics/Samplers/HwmonSensorSource.hpp"
#include "OrvaneMetrics/Samplers/RaplPowerMeter.hpp"
#include "OrvaneMetrics/Samplers/ThermalZoneSensorSource.hpp"

#include <algorithm>
#include <set>

namespace orvane {

namespace {

constexpr const char* turnedOff = "Sensor reading is turned off in Settings";

// The last clause of a temperature's note: where it was read. hwmon, the thermal zones and the
// industrial-I/O thermometers are the kernel's documented interfaces; only a controller's
// private keys are undocumented.
std::string sourceClause(Provenance provenance) {
    return provenance == Provenance::undocumentedSMC ? "undocumented source"
                                                     : "kernel sensor files";
}

} // namespace

// Sources and meters are added only after a probe shows they have something to offer, except for a
// supplied controller or thermometer reader, which is not tested for being empty. With sensor
// reading turned off nothing is opened, and both lists stay empty.
ThermalSampler ThermalSampler::make(bool readUndocumentedSensors, bool isAppleSilicon,
                                    const Readers& readers) {
    ThermalSampler sampler{{}, readUndocumentedSensors, isAppleSilicon};
    if (!readUndocumentedSensors) {
        return sampler;
    }
    bool hasProcessorSensor = false;
    if (readers.smc) {
        auto smc = std::make_shared<SMCSensorSource>(readers.smc, isAppleSilicon);
        // This trial reading also makes the source scan and keep its keys, so the first real pass
        // does not repeat that work.
        const auto temperatures = smc->temperatures();
        hasProcessorSensor = std::any_of(temperatures.begin(), temperatures.end(),
                                         [](const auto& s) { return s.group == SensorGroup::cpu; });
        sampler.sources.push_back(std::move(smc));
    }
    HIDSensorSource::Reader hid = readers.hid;
    // A reader supplied by the caller takes precedence; otherwise one is opened below `root` and
    // moved into the callable, which then owns it.
    if (!hid) {
        if (auto reader = HIDThermalReader::open(readers.root)) {
            hid = [reader = std::move(*reader)] { return reader.temperatures(); };
        }
    }
    // The thermometer source is a substitute for a controller that gave no cpu reading, so it is
    // left out when one did.
    if (!hasProcessorSensor && hid) {
        sampler.sources.push_back(std::make_shared<HIDSensorSource>(std::move(hid)));
    }
    if (auto hwmon = std::make_shared<HwmonSensorSource>(readers.root); hwmon->hasSensors()) {
        sampler.sources.push_back(std::move(hwmon));
    }
    if (auto zones = std::make_shared<ThermalZoneSensorSource>(readers.root); zones->hasSensors()) {
        sampler.sources.push_back(std::move(zones));
    }
    // The order here decides which meter supplies the power: battery, then hardware meter, then
    // energy counters.
    if (auto battery = std::make_shared<BatteryPowerMeter>(readers.root); battery->isPresent()) {
        sampler.powerMeters.push_back(std::move(battery));
    }
    if (auto meter = std::make_shared<HwmonPowerMeter>(readers.root); meter->isPresent()) {
        sampler.powerMeters.push_back(std::move(meter));
    }
    if (auto counters = std::make_shared<RaplPowerMeter>(readers.root); counters->isPresent()) {
        sampler.powerMeters.push_back(std::move(counters));
    }
    return sampler;
}

ThermalSampler ThermalSampler::make(bool readUndocumentedSensors, bool isAppleSilicon) {
    return make(readUndocumentedSensors, isAppleSilicon, Readers{});
}

// Works on its own copy and changes nothing but the state, so a change of thermal state can be
// shown without reading the sensors again.
ThermalSnapshot ThermalSampler::refreshingState(ThermalSnapshot snapshot, ThermalStateLevel state) {
    snapshot.state = state;
    return snapshot;
}

ThermalSnapshot ThermalSampler::sample(ThermalStateLevel state, Date now) const {
    // Returns before a source or meter is touched. Each reading carries the same reason, so the
    // display can tell turned off from not found.
    if (!undocumentedAllowed) {
        const auto off = [](const char* unit) {
            return Reading::unavailable(turnedOff, unit, Provenance::publicAPI);
        };
        return ThermalSnapshot{
            .state = state,
            .cpuTemperature = off("°C"),
            .gpuTemperature = off("°C"),
            .ssdTemperature = off("°C"),
            .batteryTemperature = off("°C"),
            .sensors = {},
            .fans = {},
            .fanStatus = MetricStatus::unavailable(turnedOff),
            .systemPowerWatts = off("W"),
            .cpuPeakTemperature = std::nullopt,
        };
    }

    std::vector<SensorReading> sensors;
    std::set<SensorGroup> covered;
    for (const auto& source : sources) {
        // Groups are gathered here and merged into `covered` only after the source is done;
        // otherwise its second cpu sensor would be refused because of its first. Two sources with
        // cpu readings therefore do not mix if the first one covers its groups. A source that does
        // not cover them adds its readings and leaves the groups open to later ones.
        std::set<SensorGroup> added;
        for (auto& reading : source->temperatures()) {
            if (!covered.contains(reading.group)) {
                added.insert(reading.group);
                sensors.push_back(std::move(reading));
            }
        }
        if (source->coversItsGroups()) {
            covered.insert(added.begin(), added.end());
        }
    }

    // The processor figures use the cpu group when a covering source claimed it, and the soc group
    // otherwise. The label follows the choice, so the notes say which kind was used.
    const bool hasCPU = covered.contains(SensorGroup::cpu);
    const auto processorGroup = hasCPU ? SensorGroup::cpu : SensorGroup::soc;
    const std::string processorLabel = hasCPU ? "CPU" : "SoC die";

    // Gives the highest reading of a group with a note on how many sensors were compared. The
    // strict comparison lets the first of equal readings win, so the key in the note does not jump
    // between ties in a fixed order.
    const auto hottest = [&](SensorGroup group, const std::string& label) {
        const SensorReading* winner = nullptr;
        int count = 0;
        for (const auto& sensor : sensors) {
            if (sensor.group != group) {
                continue;
            }
            ++count;
            if (winner == nullptr || sensor.celsius > winner->celsius) {
                winner = &sensor;
            }
        }
        if (winner != nullptr) {
            return Reading(winner->celsius, "°C", winner->provenance, MetricStatus::ok(), now,
                           "Hottest of " + std::to_string(count) + " " + label + " sensor(s) (" +
                               winner->key + "); " + sourceClause(winner->provenance));
        }
        // With sources present the sensor is merely unavailable; with none, the computer is
        // reported as unsupported.
        if (!sources.empty()) {
            return Reading::unavailable("No " + label +
                                            " sensor was identified among the readable sensors",
                                        "°C", sources.front()->provenance());
        }
        return Reading::unsupported("No readable temperature sensor interface on this computer",
                                    "°C", Provenance::publicAPI);
    };

    std::vector<const SensorReading*> processor;
    for (const auto& sensor : sensors) {
        if (sensor.group == processorGroup) {
            processor.push_back(&sensor);
        }
    }
    // The peak and the average come from the same group: sensors at 50, 60 and 70 °C give a cpu
    // temperature of 60 and a peak of 70.
    const auto peak = hottest(processorGroup, processorLabel);
    std::optional<Reading> cpuTemperature;
    if (!processor.empty()) {
        double sum = 0;
        for (const auto* sensor : processor) {
            sum += sensor->celsius;
        }
        cpuTemperature =
            Reading(sum / static_cast<double>(processor.size()), "°C",
                    processor.front()->provenance, MetricStatus::ok(), now,
                    "Average of " + std::to_string(processor.size()) + " " + processorLabel +
                        " sensor(s); " + sourceClause(processor.front()->provenance));
    } else {
        // With no processor sensor, `peak` already holds the reading that explains the absence, so
        // it serves here as well.
        cpuTemperature = peak;
    }

    std::vector<FanReading> fans;
    auto fanStatus = MetricStatus::unsupported("No readable fan interface on this computer");
    if (!sources.empty()) {
        std::optional<MetricStatus> decided;
        std::string lastReason;
        for (const auto& source : sources) {
            const auto probe = source->fans();
            // Both a list of fans and a definite "none" end the search. An unknown answer lets the
            // next source try, and its reason is shown only if no source decides; the last one
            // then stands.
            if (const auto* found = std::get_if<FanProbe::Fans>(&probe.value)) {
                fans = found->fans;
                decided = MetricStatus::ok();
                break;
            }
            if (const auto* none = std::get_if<FanProbe::None>(&probe.value)) {
                decided = MetricStatus::unsupported(none->reason);
                break;
            }
            lastReason = std::get<FanProbe::Unknown>(probe.value).reason;
        }
        fanStatus = decided ? *decided : MetricStatus::unavailable(lastReason);
    }

    std::optional<Reading> power;
    for (const auto& source : sources) {
        if (const auto watts = source->systemPowerWatts()) {
            power = Reading(*watts, "W", source->provenance(), MetricStatus::ok(), now);
            break;
        }
    }
    std::optional<std::string> absence;
    // The loop stops at the first figure, so meters further down are not read in that pass. A
    // meter that works from differences, such as the energy counters, then averages over the
    // longer span when it is next asked.
    for (auto meter = powerMeters.begin(); !power && meter != powerMeters.end(); ++meter) {
        if (const auto measure = (*meter)->read(now)) {
            power = Reading(measure->watts, "W", Provenance::publicAPI, MetricStatus::ok(), now,
                            measure->source);
        } else if (!absence) {
            // The first reason found is kept, and a meter that knows none leaves the place open
            // for the next.
            absence = (*meter)->absenceReason();
        }
    }
    if (!power) {
        power = Reading::unavailable(absence.value_or("No system power sensor published"), "W",
                                     Provenance::publicAPI);
    }

    // The values follow the member order of the snapshot, as this form names no fields. The peak
    // is left out when it has no value, since the cpu temperature already carries the reason.
    return ThermalSnapshot{
        state,
        *cpuTemperature,
        hottest(SensorGroup::gpu, "GPU"),
        hottest(SensorGroup::ssd, "SSD"),
        hottest(SensorGroup::battery, "battery"),
        sensors,
        std::move(fans),
        fanStatus,
        *power,
        peak.value ? std::optional<Reading>(peak) : std::nullopt,
    };
}

} // namespace orvane
