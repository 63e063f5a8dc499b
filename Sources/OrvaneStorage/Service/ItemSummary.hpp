#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Records/RiskLevel.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/ItemKind.hpp"
#include "OrvaneStorage/Model/ReclaimCertainty.hpp"
#include "OrvaneStorage/Rules/Classification.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvane {

// One indexed file or folder as the storage screens show it.
struct ItemSummary {
    // The absolute path with the home folder written "~".
    std::string path;
    std::string name;
    ItemKind kind = ItemKind::file;
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
    // What removing it is expected to free, never below 0.
    std::int64_t estimatedReclaimableBytes = 0;
    ReclaimCertainty reclaimCertainty = ReclaimCertainty::unknown;
    std::int64_t fileCount = 0;
    Date modified;
    // The index flags as words ("unreadable", "hard-linked", ...) in the fixed word order.
    std::vector<std::string> flags;
    DataCategory category = DataCategory::unknown;
    RiskLevel risk = RiskLevel::protected_;
    std::string title;

    // The summary of an index row and what the rules say of it; never fails.
    static ItemSummary of(const IndexedItem& item, const Classification& classification,
                          bool snapshotsPresent, std::string_view home);

    // The words of the flags that are set, in the fixed word order; other bits give none.
    static std::vector<std::string> flagWords(ItemFlags flags);

    friend bool operator==(const ItemSummary&, const ItemSummary&) = default;
};

// Keys equal the field names, all required; "kind" and "risk" are numbers.
JSONValue toJSON(const ItemSummary& summary, DateForm dates = DateForm::secondsSince1970);
ItemSummary fromJSON(const JSONValue& json, std::type_identity<ItemSummary>);

} // namespace orvane
