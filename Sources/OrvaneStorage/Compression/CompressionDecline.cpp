/*
 * Converts one decline record to a JSON object and back; both functions must keep the same three
 * keys and types, or records already written no longer decode.
 */
#include "OrvaneStorage/Compression/CompressionDecline.hpp"

namespace orvane {

JSONValue toJSON(const CompressionDecline& decline) {
    return JSONValue(JSONValue::Object{
        {"modified", JSONValue::from(decline.modified)},
        {"size", JSONValue::from(decline.size)},
        {"why", JSONValue(decline.why)},
    });
}

CompressionDecline fromJSON(const JSONValue& json, std::type_identity<CompressionDecline>) {
    return CompressionDecline{
        .size = json.requiredMember<std::int64_t>("size"),
        .modified = json.requiredMember<std::int64_t>("modified"),
        .why = json.requiredMember<std::string>("why"),
    };
}

} // namespace orvane
