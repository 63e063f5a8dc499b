#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <string>
#include <type_traits>

namespace orvane {

// One file compressed in place: its disk space before and after, and when.
struct CompressionRecord {
    std::string path;
    std::int64_t before = 0;
    std::int64_t after = 0;
    Date at;

    const std::string& id() const { return path; }

    friend bool operator==(const CompressionRecord&, const CompressionRecord&) = default;
};

// JSON form: "after", "at", "before", "path"; "at" is ISO 8601 in UTC with whole seconds
// and "Z". Reading requires all four and fails with JSONDecodingError on any other date form.
JSONValue toJSON(const CompressionRecord& record);
CompressionRecord fromJSON(const JSONValue& json, std::type_identity<CompressionRecord>);

} // namespace orvane
