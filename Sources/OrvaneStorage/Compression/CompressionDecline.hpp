#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <string>
#include <type_traits>

namespace orvane {

// One file a run declined for a reason that lasts while the file stays unchanged, with
// its length and modification time (whole seconds) at that moment.
struct CompressionDecline {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::string why;

    friend bool operator==(const CompressionDecline&, const CompressionDecline&) = default;
};

// JSON form: "modified", "size", "why", all required when read.
JSONValue toJSON(const CompressionDecline& decline);
CompressionDecline fromJSON(const JSONValue& json, std::type_identity<CompressionDecline>);

} // namespace orvane
