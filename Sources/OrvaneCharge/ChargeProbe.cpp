/*
 * Converts a charge probe and its nested parts to JSON and back. The probe's own conversion hands
 * its key map and native limit to the generic JSONValue calls, which deal with the nested types.
 * The member names are the wire format, so an encoder and its decoder must change together. An
 * empty optional is left out of the object rather than written as null.
 */
#include "OrvaneCharge/ChargeProbe.hpp"

namespace orvane {

namespace {

// Dereferences the member only when it holds a value. The auto parameter lets string members and
// the NativeLimit share this one helper.
void putOptional(JSONValue::Object& object, const char* key, const auto& member) {
    if (member) {
        object.emplace(key, JSONValue::from(*member));
    }
}

} // namespace

JSONValue toJSON(const ChargeProbe::Key& key) {
    JSONValue::Object object{
        {"present", key.present},
        {"size", key.size},
        {"value", key.value},
    };
    putOptional(object, "status", key.status);
    return object;
}

// The std::type_identity argument carries no data. Functions cannot be overloaded on their return
// type alone, so the tag picks the decoder for the wanted type.
ChargeProbe::Key fromJSON(const JSONValue& value, std::type_identity<ChargeProbe::Key>) {
    return ChargeProbe::Key{
        .present = value.requiredMember<bool>("present"),
        .size = value.requiredMember<std::int64_t>("size"),
        .value = value.requiredMember<std::string>("value"),
        .status = value.optionalMember<std::string>("status"),
    };
}

JSONValue toJSON(const ChargeProbe::NativeLimit& native) {
    return JSONValue::Object{
        {"supported", native.supported},
        {"enabled", native.enabled},
        {"limit", native.limit},
        {"limits", JSONValue::from(native.limits)},
    };
}

ChargeProbe::NativeLimit fromJSON(const JSONValue& value,
                                  std::type_identity<ChargeProbe::NativeLimit>) {
    return ChargeProbe::NativeLimit{
        .supported = value.requiredMember<bool>("supported"),
        .enabled = value.requiredMember<bool>("enabled"),
        .limit = value.requiredMember<std::int64_t>("limit"),
        .limits = value.requiredMember<std::vector<std::int64_t>>("limits"),
    };
}

JSONValue toJSON(const ChargeProbe& probe) {
    JSONValue::Object object{
        {"version", probe.version},          {"model", probe.model},
        {"percent", probe.percent},          {"charging_keys", probe.chargingKeys},
        {"adapter_keys", probe.adapterKeys}, {"charging_inhibited", probe.chargingInhibited},
        {"adapter_on", probe.adapterOn},     {"keys", JSONValue::from(probe.keys)},
    };
    putOptional(object, "conflict", probe.conflict);
    putOptional(object, "mechanism", probe.mechanism);
    putOptional(object, "native", probe.native);
    return object;
}

// Designated initializers must follow the declaration order of ChargeProbe, which is why the
// optional conflict sits among required members. A member moved in the struct has to move here
// too.
ChargeProbe fromJSON(const JSONValue& value, std::type_identity<ChargeProbe>) {
    return ChargeProbe{
        .version = value.requiredMember<std::int64_t>("version"),
        .model = value.requiredMember<std::string>("model"),
        .percent = value.requiredMember<std::int64_t>("percent"),
        .chargingKeys = value.requiredMember<bool>("charging_keys"),
        .adapterKeys = value.requiredMember<bool>("adapter_keys"),
        .conflict = value.optionalMember<std::string>("conflict"),
        .chargingInhibited = value.requiredMember<std::int64_t>("charging_inhibited"),
        .adapterOn = value.requiredMember<std::int64_t>("adapter_on"),
        .keys = value.requiredMember<std::map<std::string, ChargeProbe::Key>>("keys"),
        .mechanism = value.optionalMember<std::string>("mechanism"),
        .native = value.optionalMember<ChargeProbe::NativeLimit>("native"),
    };
}

} // namespace orvane
