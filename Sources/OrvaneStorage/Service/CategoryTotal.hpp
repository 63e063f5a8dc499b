#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"

#include <cstdint>
#include <type_traits>

namespace orvane {

// The cleanup proposals of one data category as the overview counts them: proposals that
// contain others are left out, so nested items count once.
struct CategoryTotal {
    DataCategory category = DataCategory::unknown;
    std::int64_t allocatedBytes = 0;
    std::int64_t estimatedReclaimableBytes = 0;
    std::int64_t itemCount = 0;
    // The reclaimable bytes of the counted proposals that are pre-selected.
    std::int64_t autoSelectableBytes = 0;

    friend bool operator==(const CategoryTotal&, const CategoryTotal&) = default;
};

// Keys equal the field names, all required.
JSONValue toJSON(const CategoryTotal& total);
CategoryTotal fromJSON(const JSONValue& json, std::type_identity<CategoryTotal>);

} // namespace orvane
