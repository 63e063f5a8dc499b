/*
 * Converts a quarantine manifest entry to and from JSON, using the same five keys in both
 * directions. The original path goes through PathText on both sides, because id() is built from it
 * and altered bytes would yield a different id.
 */
#include "OrvaneStorage/SystemQuarantine/QuarantinedEntry.hpp"

#include "OrvaneCore/JSON/PathText.hpp"

namespace orvane::SystemData {

JSONValue toJSON(const QuarantinedEntry& entry) {
    return JSONValue::Object{
        {"stamp", JSONValue::from(entry.stamp)},
        {"original", PathText::json(entry.original)},
        {"bytes", JSONValue::from(entry.bytes)},
        {"isDirectory", JSONValue::from(entry.isDirectory)},
        {"movedAt", JSONValue::from(entry.movedAt)},
    };
}

QuarantinedEntry fromJSON(const JSONValue& json, std::type_identity<QuarantinedEntry>) {
    // No member has a fallback here, so an entry lacking one is not filled with defaults.
    return QuarantinedEntry{
        .stamp = json.requiredMember<std::string>("stamp"),
        .original = PathText::requiredMember(json, "original"),
        .bytes = json.requiredMember<std::int64_t>("bytes"),
        .isDirectory = json.requiredMember<bool>("isDirectory"),
        .movedAt = json.requiredMember<Date>("movedAt"),
    };
}

} // namespace orvane::SystemData
