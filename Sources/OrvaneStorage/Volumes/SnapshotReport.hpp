#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// The local snapshots of one volume and what they mean for space that is freed.
struct SnapshotReport {
    // Whether the listing could be read.
    bool available = false;
    // The snapshot names in the listing's order.
    std::vector<std::string> snapshots;
    // One or two sentences for the user.
    std::string note;

    friend bool operator==(const SnapshotReport&, const SnapshotReport&) = default;
};

// Keys equal the field names; all three are required when reading.
JSONValue toJSON(const SnapshotReport& report);
SnapshotReport fromJSON(const JSONValue& json, std::type_identity<SnapshotReport>);

} // namespace orvane
