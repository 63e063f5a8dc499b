/*
 * Supplies the blank heat record and converts the record to JSON and back. Readings carry their
 * own unit and availability, so a temperature that could not be taken is still written as a
 * reading; only the processor peak may be missing altogether.
 */
#include "OrvaneMetrics/Snapshots/ThermalSnapshot.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

const ThermalSnapshot& ThermalSnapshot::empty() {
    // The lambda runs once, on the first call, and lets the value be const although it needs
    // helper steps to build.
    static const ThermalSnapshot value = [] {
        // Taken once and returned by the fixed clock below, so the five blank readings carry the
        // same time instead of five slightly different ones.
        const Date firstUse = Date::now();
        // Holds the date by copy, so the clock does not depend on the local variable.
        const Clock atFirstUse = [firstUse] { return firstUse; };
        const auto notYet = [&](const char* unit) {
            return Reading::unavailable("Not sampled yet", unit, Provenance::publicAPI, atFirstUse);
        };
        // The fan list is empty here, and fanStatus says why: not sampled yet, as opposed to a
        // machine without fans.
        return ThermalSnapshot{
            ThermalStateLevel::nominal,
            notYet("°C"),
            notYet("°C"),
            notYet("°C"),
            notYet("°C"),
            {},
            {},
            MetricStatus::unavailable("Not sampled yet"),
            notYet("W"),
            std::nullopt,
        };
    }();
    return value;
}

JSONValue toJSON(const ThermalSnapshot& snapshot, DateForm dates) {
    JSONValue::Object members{
        {"state", toJSON(snapshot.state)},
        {"cpuTemperature", toJSON(snapshot.cpuTemperature, dates)},
        {"gpuTemperature", toJSON(snapshot.gpuTemperature, dates)},
        {"ssdTemperature", toJSON(snapshot.ssdTemperature, dates)},
        {"batteryTemperature", toJSON(snapshot.batteryTemperature, dates)},
        {"sensors", RecordJSON::array(snapshot.sensors, dates)},
        {"fans", RecordJSON::array(snapshot.fans, dates)},
        {"fanStatus", toJSON(snapshot.fanStatus)},
        {"systemPowerWatts", toJSON(snapshot.systemPowerWatts, dates)},
    };
    if (snapshot.cpuPeakTemperature) {
        members.emplace("cpuPeakTemperature", toJSON(*snapshot.cpuPeakTemperature, dates));
    }
    return JSONValue(std::move(members));
}

ThermalSnapshot fromJSON(const JSONValue& value, std::type_identity<ThermalSnapshot>) {
    // Positional: the four temperatures share one type, so a swapped pair would compile and
    // mislabel the values. The peak comes last, as in the struct.
    return ThermalSnapshot{
        value.requiredMember<ThermalStateLevel>("state"),
        value.requiredMember<Reading>("cpuTemperature"),
        value.requiredMember<Reading>("gpuTemperature"),
        value.requiredMember<Reading>("ssdTemperature"),
        value.requiredMember<Reading>("batteryTemperature"),
        value.requiredMember<std::vector<SensorReading>>("sensors"),
        value.requiredMember<std::vector<FanReading>>("fans"),
        value.requiredMember<MetricStatus>("fanStatus"),
        value.requiredMember<Reading>("systemPowerWatts"),
        value.optionalMember<Reading>("cpuPeakTemperature"),
    };
}

} // namespace orvane
