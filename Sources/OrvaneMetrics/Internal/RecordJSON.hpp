#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <utility>
#include <vector>

// Shared shapes of the snapshot records' JSON: nested records carry the document's date form
// down, and an absent optional member is left out rather than written as null.
namespace orvane::RecordJSON {

template <typename Record> JSONValue array(const std::vector<Record>& records, DateForm dates) {
    JSONValue::Array elements;
    elements.reserve(records.size());
    for (const auto& record : records) {
        elements.push_back(toJSON(record, dates));
    }
    return JSONValue(std::move(elements));
}

template <typename Value>
void putOptional(JSONValue::Object& members, const char* key, const std::optional<Value>& value) {
    if (value) {
        members.emplace(key, JSONValue::from(*value));
    }
}

} // namespace orvane::RecordJSON
