#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Confidence.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Records/Evidence.hpp"
#include "OrvaneCore/Records/RiskLevel.hpp"
#include "OrvaneStorage/Inventory/OwnershipRelation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// One item of data an installed application owns, with its size from the last scan.
struct AppDependencyItem {
    // The path with the home folder written "~".
    std::string path;
    OwnershipRelation relation = OwnershipRelation::other;
    Confidence confidence = Confidence::low;
    std::vector<Evidence> evidence;
    // Other applications claim it too.
    bool shared = false;
    std::vector<std::string> sharedWith;
    // Absent when the last scan did not index it.
    std::optional<std::int64_t> allocatedBytes;
    DataCategory category = DataCategory::unknown;
    RiskLevel risk = RiskLevel::protected_;

    friend bool operator==(const AppDependencyItem&, const AppDependencyItem&) = default;
};

// Keys equal the field names; "allocatedBytes" is left out when absent.
JSONValue toJSON(const AppDependencyItem& item);
AppDependencyItem fromJSON(const JSONValue& json, std::type_identity<AppDependencyItem>);

} // namespace orvane
