/*
 * Turns a battery property table into a BatterySnapshot, and reads battery health from the kernel
 * or from a report tool's JSON. sample() fetches the table through PowerSupplyTable, returns the
 * no-battery snapshot when there is no battery, and otherwise hands the table to parse(), then
 * refines the note or reason of the system load. parse() reads no files: it works from the table,
 * the optional estimate and the times passed in, so it can run on a hand-made table. Its numbered
 * steps build on each other: the capacity scale and charge state found early decide which later
 * readings exist.
 */
#include "OrvaneMetrics/Battery/BatterySampler.hpp"

#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace orvane {
namespace {

// A usable registry minute count: the gauge writes 65535 for unknown.
bool isUsableMinutes(std::optional<std::int64_t> minutes) {
    // Zero and negative counts are refused too, so a gauge that writes 0 for "no estimate" never
    // shows as zero minutes left.
    return minutes && *minutes >= 1 && *minutes <= 65534;
}

// Typed look-ups over a JSON object in which a missing key and a value of the wrong kind both come
// back as nullopt. It keeps a reference, so the JSONValue must outlive the Table.
class Table {
public:
    explicit Table(const JSONValue& value) : value_(value) {}

    std::optional<std::int64_t> integer(std::string_view key) const {
        const JSONValue* member = value_[key];
        auto number = member ? member->numberValue() : std::nullopt;
        // NaN and infinity count as missing, so the conversion to an integer below only meets
        // finite numbers.
        if (!number || !std::isfinite(*number)) {
            return std::nullopt;
        }
        return saturatingInt64(*number);
    }
    std::optional<bool> boolean(std::string_view key) const {
        const JSONValue* member = value_[key];
        return member ? member->boolValue() : std::nullopt;
    }
    // Reads one level down, as for "SystemLoad" inside "PowerTelemetryData"; an outer member that
    // is absent or not an object gives nullopt.
    std::optional<std::int64_t> nestedInteger(std::string_view table, std::string_view key) const {
        const JSONValue* member = value_[table];
        if (!member || !member->objectValue()) {
            return std::nullopt;
        }
        return Table(*member).integer(key);
    }
    // A value that is not an object counts as empty.
    bool isEmpty() const {
        const auto* object = value_.objectValue();
        return !object || object->empty();
    }

private:
    const JSONValue& value_;
};

} // namespace

std::optional<JSONValue> BatterySampler::registryProperties(const std::filesystem::path& root) {
    return PowerSupplyTable::properties(root);
}

// Returning nothing makes parse() fall through to the minute counts in the table when sample()
// calls it.
std::optional<double> BatterySampler::iopsTimeRemaining() {
    return std::nullopt;
}

// Asks only whether a battery folder exists; sample() goes further and also honours a
// "BatteryInstalled" of false.
bool BatterySampler::hasInternalBattery(const std::filesystem::path& root) {
    return PowerSupplyTable::batteryFolder(root).has_value();
}

BatterySnapshot BatterySampler::sample(Date now, const std::filesystem::path& root) {
    auto properties = registryProperties(root);
    if (!properties) {
        return BatterySnapshot::noBattery();
    }
    Table table(*properties);
    // An absent key compares unequal to false, so only an explicit false means no battery; a table
    // without the key is still parsed.
    if (!table.isEmpty() && table.boolean("BatteryInstalled") == false) {
        return BatterySnapshot::noBattery();
    }
    auto snapshot = parse(*properties, iopsTimeRemaining(), now);
    // Say where the computer's draw comes from, and why there is none on external power.
    if (snapshot.systemLoadWatts.value) {
        // The draw is read from the files again here, because the table carries only the number
        // and not which files it came from. If the battery has stopped discharging since, the note
        // stays unset.
        if (const auto draw = PowerSupplyTable::dischargeDraw(root)) {
            snapshot.systemLoadWatts.note =
                "What the battery delivers (" + draw->files + "), the whole computer's draw";
        }
    } else if (snapshot.state != ChargingState::discharging) {
        // While discharging, the reason given by parse() stays, because then the figure is missing
        // for want of telemetry and not because of external power.
        snapshot.systemLoadWatts.status = MetricStatus::unavailable(
            "The battery measures the computer's draw only while it runs on battery");
    }
    return snapshot;
}

// Every figure is held as an optional until the end, where reading() turns a gap into an
// unavailable reading with its reason. Available readings are stamped with `now`, unavailable ones
// through `clock`.
BatterySnapshot BatterySampler::parse(const JSONValue& properties,
                                      std::optional<double> iopsSecondsRemaining, Date now,
                                      const Clock& clock) {
    Table table(properties);
    auto present = [&](double value, const char* unit, Provenance provenance,
                       std::optional<std::string> note = std::nullopt) {
        return Reading(value, unit, provenance, MetricStatus::ok(), now, std::move(note));
    };
    // The note goes only onto a value that exists; a missing value carries `reason` instead.
    auto reading = [&](std::optional<double> value, const char* unit, Provenance provenance,
                       const char* reason, std::optional<std::string> note = std::nullopt) {
        return value ? present(*value, unit, provenance, std::move(note))
                     : Reading::unavailable(reason, unit, provenance, clock);
    };
    auto asDouble = [](std::optional<std::int64_t> value) -> std::optional<double> {
        return value ? std::optional(static_cast<double>(*value)) : std::nullopt;
    };

    // 1. Scale: above 100 the capacity keys are in mAh.
    const auto maxCapacity = table.integer("MaxCapacity");
    // A MaxCapacity of exactly 100 means CurrentCapacity is already a percentage. The test also
    // guarantees that maxCapacity is set and nonzero wherever mAhScale is true, which the division
    // for the level relies on.
    const bool mAhScale = maxCapacity && *maxCapacity > 100;
    const auto currentCapacityKey = table.integer("CurrentCapacity");
    // 2, 3.
    std::optional<double> fullCharge = asDouble(table.integer("AppleRawMaxCapacity"));
    // The raw key wins; MaxCapacity stands in only on the mAh scale, since otherwise a percentage
    // would be shown as a capacity in mAh.
    if (!fullCharge && mAhScale) {
        fullCharge = asDouble(maxCapacity);
    }
    std::optional<double> currentCharge = asDouble(table.integer("AppleRawCurrentCapacity"));
    if (!currentCharge && mAhScale) {
        currentCharge = asDouble(currentCapacityKey);
    }
    // 4.
    std::optional<double> level;
    // CurrentCapacity decides the level when present. On the mAh scale 2500 of 5000 gives 50 %;
    // with a maximum of 100, a value of 50 is taken as it is. The raw charges are used only when
    // that key is missing.
    if (currentCapacityKey) {
        level = mAhScale ? static_cast<double>(*currentCapacityKey) /
                               static_cast<double>(*maxCapacity) * 100
                         : static_cast<double>(*currentCapacityKey);
    } else if (currentCharge && fullCharge && *fullCharge > 0) {
        level = *currentCharge / *fullCharge * 100;
    }
    if (level) {
        // A gauge can report slightly more charge than its full capacity, so the ratio is held
        // within 0 to 100.
        level = std::clamp(*level, 0.0, 100.0);
    }
    // 5.
    const bool charging = table.boolean("IsCharging").value_or(false);
    const bool external = table.boolean("ExternalConnected").value_or(false);
    // Discharging is the default when neither flag is set or published. Charging is tested first
    // and so wins over the external flag; on external power, a missing FullyCharged counts as not
    // full.
    ChargingState state = ChargingState::discharging;
    if (charging) {
        state = ChargingState::charging;
    } else if (external) {
        state = table.boolean("FullyCharged") == true ? ChargingState::full
                                                      : ChargingState::onACNotCharging;
    }
    // 6.
    std::optional<double> volts;
    if (auto millivolts = table.integer("Voltage")) {
        volts = static_cast<double>(*millivolts) / 1000;
    }
    std::optional<double> amps;
    // The momentary current is preferred, and Amperage is read only when that key gives no number.
    // The sign is kept through the division, so −1500 mA becomes −1.5 A.
    auto milliamps = table.integer("InstantAmperage");
    if (!milliamps) {
        milliamps = table.integer("Amperage");
    }
    if (milliamps) {
        amps = static_cast<double>(*milliamps) / 1000;
    }
    // 7.
    std::optional<double> celsius;
    // Hundredths of a degree: 3050 becomes 30.5 °C. A figure outside −40 to 120, limits excluded,
    // is dropped as implausible and ends as an unavailable reading.
    if (auto hundredths = table.integer("Temperature")) {
        double value = static_cast<double>(*hundredths) / 100;
        if (value > -40 && value < 120) {
            celsius = value;
        }
    }
    // 8, 9.
    std::optional<double> systemLoad;
    // Milliwatts to watts. Zero or less counts as not published, which lets sample() tell a real
    // draw from none.
    if (auto milliwatts = table.nestedInteger("PowerTelemetryData", "SystemLoad");
        milliwatts && *milliwatts > 0) {
        systemLoad = static_cast<double>(*milliwatts) / 1000;
    }
    std::optional<double> adapter;
    // Wattage is read only on external power, so a leftover adapter entry is not shown after
    // unplugging. The reason given for the reading below depends on the same flag.
    if (external) {
        adapter = asDouble(table.nestedInteger("AdapterDetails", "Watts"));
    }
    // 10.
    std::optional<double> health;
    const auto design = table.integer("DesignCapacity");
    // A design capacity under 1 would make the ratio meaningless or divide by zero. 5200 of 5000
    // mAh gives 104 %, while 6000 of 5000 would be 120 % and is capped at 110.
    if (fullCharge && design && *design >= 1) {
        health = std::min(*fullCharge / static_cast<double>(*design) * 100, 110.0);
    }
    // 11.
    std::optional<double> power;
    // The sign follows the current: 12 V at −1.5 A gives −18 W while discharging.
    if (volts && amps) {
        power = *volts * *amps;
    }
    // 12.
    Reading timeRemaining =
        Reading::unavailable("On external power", "min", Provenance::publicAPI, clock);
    // Marks the reading as estimated and not as ok, because each of these times depends on a
    // workload that can change.
    auto estimated = [&](double minutes, Provenance provenance, const char* note) {
        return Reading(minutes, "min", provenance, MetricStatus::estimated(), now, note);
    };
    // Only discharging and charging replace the default above. When charging without a usable
    // minute count, the "On external power" reading stays.
    if (state == ChargingState::discharging) {
        const auto toEmpty = table.integer("AvgTimeToEmpty");
        const auto remaining = table.integer("TimeRemaining");
        // The operating system's estimate comes in seconds and wins over the gauge: 5400 becomes
        // 90 minutes. Next comes AvgTimeToEmpty, then TimeRemaining, the key in which
        // PowerSupplyTable puts the estimate it computes itself.
        if (iopsSecondsRemaining) {
            timeRemaining = estimated(*iopsSecondsRemaining / 60, Provenance::publicAPI,
                                      "OS estimate from recent draw; changes with workload");
        } else if (isUsableMinutes(toEmpty) || isUsableMinutes(remaining)) {
            auto minutes = isUsableMinutes(toEmpty) ? *toEmpty : *remaining;
            timeRemaining = estimated(static_cast<double>(minutes), Provenance::ioRegistry,
                                      "Gauge estimate from recent draw; changes with workload");
        } else {
            timeRemaining = Reading::unavailable("The OS is still calculating", "min",
                                                 Provenance::publicAPI, clock);
        }
    } else if (state == ChargingState::charging) {
        if (auto toFull = table.integer("AvgTimeToFull"); isUsableMinutes(toFull)) {
            timeRemaining = estimated(static_cast<double>(*toFull), Provenance::ioRegistry,
                                      "Estimated time until full");
        }
    }
    // 13.
    std::optional<std::string> notChargingReason;
    if (state == ChargingState::onACNotCharging) {
        // A missing code counts as 0. If either code is nonzero the text quotes both, so that an
        // undocumented code still reaches the reader.
        const auto reason = table.nestedInteger("ChargerData", "NotChargingReason").value_or(0);
        const auto inhibit = table.nestedInteger("ChargerData", "ChargerInhibitReason").value_or(0);
        if (reason != 0 || inhibit != 0) {
            notChargingReason =
                "Charging is paused by the system or a charge limiter (reason code " +
                std::to_string(reason) + ", inhibit " + std::to_string(inhibit) +
                "; codes are not documented)";
        } else {
            notChargingReason = "Connected to power but not charging";
        }
    }
    // 14.
    return BatterySnapshot{
        true,
        reading(level, "%", Provenance::ioRegistry, "No charge level published"),
        state,
        external,
        reading(asDouble(table.integer("CycleCount")), "", Provenance::ioRegistry,
                "No cycle count published"),
        reading(asDouble(table.integer("DesignCycleCount9C")), "", Provenance::ioRegistry,
                "Not published on this model"),
        reading(asDouble(design), "mAh", Provenance::ioRegistry, "Not published"),
        reading(fullCharge, "mAh", Provenance::ioRegistry, "Not published on this model"),
        reading(asDouble(table.integer("NominalChargeCapacity")), "mAh", Provenance::ioRegistry,
                "Not published on this model"),
        reading(currentCharge, "mAh", Provenance::ioRegistry, "Not published on this model"),
        reading(health, "%", Provenance::derived, "Capacities not published",
                "Raw full-charge capacity ÷ design capacity; Settings shows a smoothed "
                "figure"),
        Reading::unavailable("Not fetched yet", "%", Provenance::cliTool, clock),
        std::nullopt,
        reading(celsius, "°C", Provenance::ioRegistry, "No battery temperature published"),
        reading(volts, "V", Provenance::ioRegistry, "Not published"),
        reading(amps, "A", Provenance::ioRegistry, "Not published"),
        reading(power, "W", Provenance::derived, "Voltage or current not published",
                "Voltage × current; negative while discharging"),
        reading(systemLoad, "W", Provenance::ioRegistry,
                "Power telemetry not published on this model"),
        reading(adapter, "W", Provenance::ioRegistry,
                external ? "Adapter did not report its wattage" : "No adapter connected"),
        timeRemaining,
        notChargingReason,
    };
}

std::optional<BatterySampler::SystemReportedHealth>
BatterySampler::systemReportedHealth(const std::filesystem::path& root) {
    // The condition is the only figure available here, so the maximum capacity is left absent and
    // no condition means no result at all.
    auto condition = PowerSupplyTable::condition(root);
    if (!condition) {
        return std::nullopt;
    }
    return SystemReportedHealth{std::nullopt, std::move(condition)};
}

std::optional<BatterySampler::SystemReportedHealth>
BatterySampler::parseSystemProfilerPower(std::string_view json) {
    JSONValue document;
    // Malformed JSON is an expected input and ends as an absent result instead of an exception.
    try {
        document = JSONValue::parse(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const JSONValue* list = document.objectValue() ? document["SPPowerDataType"] : nullptr;
    if (!list || !list->arrayValue()) {
        return std::nullopt;
    }
    // The whole list is checked before any entry is used, so a single entry that is not an object
    // rejects the document even if a good entry comes before it.
    for (const auto& entry : *list->arrayValue()) {
        if (!entry.objectValue()) {
            return std::nullopt;
        }
    }
    // The first entry with a health object decides the result. Its two members are read
    // independently, so either one, or both, may be absent in what is returned.
    for (const auto& entry : *list->arrayValue()) {
        const JSONValue* info = entry["sppower_battery_health_info"];
        if (!info || !info->objectValue()) {
            continue;
        }
        SystemReportedHealth health;
        if (const JSONValue* capacity = (*info)["sppower_battery_health_maximum_capacity"]) {
            if (const std::string* text = capacity->stringValue()) {
                std::string digits;
                // The percent sign is removed before the conversion: "92%" becomes "92" and then
                // 92. Text that does not convert leaves the percentage absent.
                std::copy_if(text->begin(), text->end(), std::back_inserter(digits),
                             [](char c) { return c != '%'; });
                if (const auto value =
                        platform::wholeNumber<double>(digits, std::chars_format::fixed)) {
                    health.maxCapacityPercent = *value;
                }
            }
        }
        if (const JSONValue* condition = (*info)["sppower_battery_health"]) {
            if (const std::string* text = condition->stringValue()) {
                health.condition = *text;
            }
        }
        return health;
    }
    return std::nullopt;
}

} // namespace orvane
