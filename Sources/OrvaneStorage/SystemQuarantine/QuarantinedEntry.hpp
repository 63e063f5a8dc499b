#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <string>
#include <type_traits>

namespace orvane::SystemData {

// One item in the system quarantine, as its manifest lists it.
struct QuarantinedEntry {
    // The stamp folder it lies in.
    std::string stamp;
    // The absolute path it came from, without the root.
    std::string original;
    // Allocated size measured just before the move.
    std::int64_t bytes = 0;
    bool isDirectory = false;
    Date movedAt;

    std::string id() const { return stamp + original; }

    friend bool operator==(const QuarantinedEntry&, const QuarantinedEntry&) = default;
};

// movedAt as ISO 8601 text, original with its bytes kept (PathText); all five keys are
// required when reading.
JSONValue toJSON(const QuarantinedEntry& entry);
QuarantinedEntry fromJSON(const JSONValue& json, std::type_identity<QuarantinedEntry>);

} // namespace orvane::SystemData
