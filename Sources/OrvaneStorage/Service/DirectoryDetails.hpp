#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Evidence.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneStorage/Service/ItemSummary.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// One path of the index with its children, or the sentence that says why it is not there.
struct DirectoryDetails {
    bool found = false;
    // Only when not found.
    std::optional<std::string> reason;
    std::optional<ItemSummary> item;
    std::vector<Evidence> evidence;
    // Largest allocated size first, at most the number asked for.
    std::vector<ItemSummary> children;
    // Every child the index holds for the path.
    std::int64_t totalChildren = 0;
    std::optional<Date> scannedAt;

    // The answer for a path that is not found, with its reason.
    static DirectoryDetails notFound(std::string reason);

    friend bool operator==(const DirectoryDetails&, const DirectoryDetails&) = default;
};

// Keys equal the field names; "reason", "item" and "scannedAt" are left out when absent.
JSONValue toJSON(const DirectoryDetails& details, DateForm dates = DateForm::secondsSince1970);
DirectoryDetails fromJSON(const JSONValue& json, std::type_identity<DirectoryDetails>);

} // namespace orvane
