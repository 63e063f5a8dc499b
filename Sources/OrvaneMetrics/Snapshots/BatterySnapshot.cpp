/*
 * Supplies the fixed record for a machine without a battery and converts battery records to and
 * from JSON. Most members are readings, whose conversion is left to Reading, with the date form
 * handed on when writing. The two optional texts take a separate path, and the member names
 * written by one direction are those the other looks up.
 */
#include "OrvaneMetrics/Snapshots/BatterySnapshot.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

const BatterySnapshot& BatterySnapshot::noBattery() {
    // A function-local static is initialised once even if several threads arrive together; later
    // calls return a reference to the same object.
    static const BatterySnapshot value = [] {
        const Date builtAt = Date::now();
        // Returns one captured instant, so that all the readings below are given the same time
        // instead of each asking for a slightly later one.
        const Clock atBuild = [builtAt] { return builtAt; };
        // The figures differ only in their unit; reason, provenance and clock are shared.
        // Capturing by reference is sound because the helper is used only while this initialiser
        // runs.
        const auto none = [&](const char* unit) {
            return Reading::unsupported("This computer has no battery", unit,
                                        Provenance::ioRegistry, atBuild);
        };
        // Without a battery the machine can only be running on external power, so
        // externalPowerConnected is true here although the struct defaults it to false. Designated
        // initialisers must keep the order in which the fields are declared.
        return BatterySnapshot{
            .isPresent = false,
            .chargePercent = none("%"),
            .state = ChargingState::unknown,
            .externalPowerConnected = true,
            .cycleCount = none(""),
            .designCycleCount = none(""),
            .designCapacityMAh = none("mAh"),
            .fullChargeCapacityMAh = none("mAh"),
            .nominalCapacityMAh = none("mAh"),
            .currentCapacityMAh = none("mAh"),
            .healthPercent = none("%"),
            .systemReportedMaxCapacityPercent = none("%"),
            .systemReportedCondition = std::nullopt,
            .temperatureCelsius = none("°C"),
            .voltage = none("V"),
            .amperage = none("A"),
            .batteryPowerWatts = none("W"),
            .systemLoadWatts = none("W"),
            .adapterWatts = none("W"),
            .timeRemainingMinutes = none("min"),
            .notChargingReason = std::nullopt,
        };
    }();
    return value;
}

JSONValue toJSON(const BatterySnapshot& battery, DateForm dates) {
    // Each reading is written whether or not it holds a value, so a missing figure keeps its
    // status. The charging state goes out as its text, for example "onACNotCharging", not as a
    // number.
    JSONValue::Object members{
        {"isPresent", battery.isPresent},
        {"chargePercent", toJSON(battery.chargePercent, dates)},
        {"state", toJSON(battery.state)},
        {"externalPowerConnected", battery.externalPowerConnected},
        {"cycleCount", toJSON(battery.cycleCount, dates)},
        {"designCycleCount", toJSON(battery.designCycleCount, dates)},
        {"designCapacityMAh", toJSON(battery.designCapacityMAh, dates)},
        {"fullChargeCapacityMAh", toJSON(battery.fullChargeCapacityMAh, dates)},
        {"nominalCapacityMAh", toJSON(battery.nominalCapacityMAh, dates)},
        {"currentCapacityMAh", toJSON(battery.currentCapacityMAh, dates)},
        {"healthPercent", toJSON(battery.healthPercent, dates)},
        {"systemReportedMaxCapacityPercent",
         toJSON(battery.systemReportedMaxCapacityPercent, dates)},
        {"temperatureCelsius", toJSON(battery.temperatureCelsius, dates)},
        {"voltage", toJSON(battery.voltage, dates)},
        {"amperage", toJSON(battery.amperage, dates)},
        {"batteryPowerWatts", toJSON(battery.batteryPowerWatts, dates)},
        {"systemLoadWatts", toJSON(battery.systemLoadWatts, dates)},
        {"adapterWatts", toJSON(battery.adapterWatts, dates)},
        {"timeRemainingMinutes", toJSON(battery.timeRemainingMinutes, dates)},
    };
    // These are plain optional texts rather than readings, so nothing records why one is absent;
    // noBattery() leaves both empty.
    RecordJSON::putOptional(members, "systemReportedCondition", battery.systemReportedCondition);
    RecordJSON::putOptional(members, "notChargingReason", battery.notChargingReason);
    return JSONValue(std::move(members));
}

// The readings are required even for a machine without a battery, which matches toJSON writing
// them unconditionally. Only the two texts may be missing.
BatterySnapshot fromJSON(const JSONValue& value, std::type_identity<BatterySnapshot>) {
    // Filled by position in declaration order, which is not the order toJSON writes:
    // systemReportedCondition stands before temperatureCelsius here but is added last there.
    // Neighbouring readings share a type, so exchanging voltage and amperage would compile and
    // silently swap the figures.
    return BatterySnapshot{
        value.requiredMember<bool>("isPresent"),
        value.requiredMember<Reading>("chargePercent"),
        value.requiredMember<ChargingState>("state"),
        value.requiredMember<bool>("externalPowerConnected"),
        value.requiredMember<Reading>("cycleCount"),
        value.requiredMember<Reading>("designCycleCount"),
        value.requiredMember<Reading>("designCapacityMAh"),
        value.requiredMember<Reading>("fullChargeCapacityMAh"),
        value.requiredMember<Reading>("nominalCapacityMAh"),
        value.requiredMember<Reading>("currentCapacityMAh"),
        value.requiredMember<Reading>("healthPercent"),
        value.requiredMember<Reading>("systemReportedMaxCapacityPercent"),
        value.optionalMember<std::string>("systemReportedCondition"),
        value.requiredMember<Reading>("temperatureCelsius"),
        value.requiredMember<Reading>("voltage"),
        value.requiredMember<Reading>("amperage"),
        value.requiredMember<Reading>("batteryPowerWatts"),
        value.requiredMember<Reading>("systemLoadWatts"),
        value.requiredMember<Reading>("adapterWatts"),
        value.requiredMember<Reading>("timeRemainingMinutes"),
        value.optionalMember<std::string>("notChargingReason"),
    };
}

} // namespace orvane
