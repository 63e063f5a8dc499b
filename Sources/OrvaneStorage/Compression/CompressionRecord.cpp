/*
 * Turns a compression record into its JSON object and back, passing the path through PathText both
 * ways and holding the date to one fixed text shape.
 */
#include "OrvaneStorage/Compression/CompressionRecord.hpp"

#include "OrvaneCore/JSON/PathText.hpp"

namespace orvane {

JSONValue toJSON(const CompressionRecord& record) {
    return JSONValue(JSONValue::Object{
        {"after", JSONValue::from(record.after)},
        {"at", JSONValue(record.at.iso8601())},
        {"before", JSONValue::from(record.before)},
        {"path", PathText::json(record.path)},
    });
}

CompressionRecord fromJSON(const JSONValue& json, std::type_identity<CompressionRecord>) {
    // The shape YYYY-MM-DDThh:mm:ssZ has 20 characters with the T at index 10. Fractions of a
    // second make the text longer and an offset such as +00:00 does not end in Z, so both are
    // refused before the parser runs.
    const auto at = json.requiredMember<std::string>("at");
    // Only whole seconds in UTC with "Z", the one form the log writes.
    const std::optional<Date> date =
        at.size() == 20 && at.back() == 'Z' && at[10] == 'T' ? Date::fromISO8601(at) : std::nullopt;
    if (!date) {
        throw JSONDecodingError("The member \"at\" is not a date in the log's form.");
    }
    return CompressionRecord{
        .path = PathText::requiredMember(json, "path"),
        .before = json.requiredMember<std::int64_t>("before"),
        .after = json.requiredMember<std::int64_t>("after"),
        .at = *date,
    };
}

} // namespace orvane
