#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneStorage/Model/ItemKind.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The few shapes every result record's JSON form shares.
namespace orvane::ResultJSON {

// Adds the member only when the value is present, so an absent field is never null.
template <typename T>
void putOptional(JSONValue::Object& object, std::string_view key, const std::optional<T>& value) {
    if (value) {
        object.emplace(std::string(key), JSONValue::from(*value));
    }
}

inline void putOptionalDate(JSONValue::Object& object, std::string_view key,
                            const std::optional<Date>& value, DateForm dates) {
    if (value) {
        object.emplace(std::string(key), encodeDate(*value, dates));
    }
}

// A list of records whose JSON form takes the document's date form.
template <typename Record> JSONValue arrayOf(const std::vector<Record>& records, DateForm dates) {
    JSONValue::Array array;
    array.reserve(records.size());
    for (const Record& record : records) {
        array.push_back(toJSON(record, dates));
    }
    return array;
}

// The member holding an item kind's number; an unknown number fails the whole record.
inline ItemKind requiredItemKind(const JSONValue& json, std::string_view key) {
    const auto number = json.requiredMember<std::int64_t>(key);
    const auto kind = itemKindFromNumber(number);
    if (!kind) {
        throw JSONDecodingError("The member \"" + std::string(key) +
                                "\" holds the unknown item kind " + std::to_string(number) + ".");
    }
    return *kind;
}

} // namespace orvane::ResultJSON
