#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <string>
#include <type_traits>

namespace orvane {

// One folder's change between two recorded scans. A folder missing from one of them may
// only have been below that scan's floor, so its figure there (0) is approximate.
struct GrowthEntry {
    std::string path;
    // Allocated bytes in the older snapshot, 0 when it is not there.
    std::int64_t before = 0;
    // Allocated bytes in the newer snapshot, 0 when it is not there.
    std::int64_t after = 0;
    bool approximate = false;

    // `after` minus `before`.
    std::int64_t delta() const { return after - before; }

    friend bool operator==(const GrowthEntry&, const GrowthEntry&) = default;
};

// Keys "path", "before", "after", "approximate", all required; the change is not written.
JSONValue toJSON(const GrowthEntry& entry);
GrowthEntry fromJSON(const JSONValue& json, std::type_identity<GrowthEntry>);

} // namespace orvane
