/*
 * Translates the daemon's status report to JSON and back. The key texts are written out in both
 * functions and must stay the same in each, or a report would no longer survive the round trip.
 * Twelve members are always written and required when reading; the other four are optional in both
 * directions.
 */
#include "OrvaneCharge/ChargeDaemonStatus.hpp"

namespace orvane {

JSONValue toJSON(const ChargeDaemonStatus& status) {
    JSONValue::Object object{
        {"version", status.version},      {"pid", status.pid},
        {"updated", status.updated},      {"state", status.state},
        {"reason", status.reason},        {"limit", status.limit},
        {"discharge", status.discharge},  {"travel_until", status.travelUntil},
        {"percent", status.percent},      {"charging_inhibited", status.chargingInhibited},
        {"adapter_on", status.adapterOn}, {"last_error", status.lastError},
    };
    // Tests whether the optional holds something, not what it holds: a nativeEnabled of false is
    // still written, and only an absent one is left out.
    const auto put = [&object](const char* key, const auto& member) {
        if (member) {
            object.emplace(key, JSONValue::from(*member));
        }
    };
    put("mechanism", status.mechanism);
    put("native_limit", status.nativeLimit);
    put("native_enabled", status.nativeEnabled);
    put("adapter_keys", status.adapterKeys);
    return object;
}

// The unnamed second parameter carries no data. It selects this overload by type, since functions
// cannot be overloaded on their return type alone.
ChargeDaemonStatus fromJSON(const JSONValue& value, std::type_identity<ChargeDaemonStatus>) {
    return ChargeDaemonStatus{
        .version = value.requiredMember<std::int64_t>("version"),
        .pid = value.requiredMember<std::int64_t>("pid"),
        .updated = value.requiredMember<double>("updated"),
        .state = value.requiredMember<std::string>("state"),
        .reason = value.requiredMember<std::string>("reason"),
        .limit = value.requiredMember<std::int64_t>("limit"),
        .discharge = value.requiredMember<bool>("discharge"),
        .travelUntil = value.requiredMember<double>("travel_until"),
        .percent = value.requiredMember<std::int64_t>("percent"),
        .chargingInhibited = value.requiredMember<std::int64_t>("charging_inhibited"),
        .adapterOn = value.requiredMember<std::int64_t>("adapter_on"),
        .lastError = value.requiredMember<std::string>("last_error"),
        .mechanism = value.optionalMember<std::string>("mechanism"),
        .nativeLimit = value.optionalMember<std::int64_t>("native_limit"),
        .nativeEnabled = value.optionalMember<bool>("native_enabled"),
        .adapterKeys = value.optionalMember<bool>("adapter_keys"),
    };
}

} // namespace orvane
