#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneStorage/History/GrowthEntry.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// The comparison of two recorded scans, with the sentence that says what it can show.
struct StorageDiff {
    // Whether a comparison was made.
    bool available = false;
    // Time of the older snapshot.
    std::optional<Date> from;
    // Time of the newer snapshot.
    std::optional<Date> to;
    // The folders both snapshots cover, ascending.
    std::vector<std::string> comparedRoots;
    // Changed folders, largest change first.
    std::vector<GrowthEntry> entries;
    std::string note;

    friend bool operator==(const StorageDiff&, const StorageDiff&) = default;
};

// "from" and "to" are left out when absent and may be missing or null when read; the other
// keys are required.
JSONValue toJSON(const StorageDiff& diff, DateForm dates = DateForm::secondsSince1970);
StorageDiff fromJSON(const JSONValue& json, std::type_identity<StorageDiff>);

} // namespace orvane
