#pragma once

#include "OrvaneCore/Database/Row.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "OrvaneStorage/Quarantine/QuarantineState.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// One journal row of the quarantine as a value.
struct QuarantinedItem {
    std::int64_t id = 0;
    // The quarantine call that moved the item; also its folder inside the quarantine.
    std::string batchID;
    std::string originalPath;
    // The item's entry inside its batch folder.
    std::string storedName;
    // As reviewed.
    FileIdentity identity;
    std::int64_t allocatedSize = 0;
    QuarantineState state = QuarantineState::failed;
    DataCategory category = DataCategory::unknown;
    std::optional<std::string> ruleID;
    std::string title;
    Date quarantinedAt;
    // When the row last reached committed or a final state.
    std::optional<Date> finishedAt;
    // Where a restore put, or is putting, the item.
    std::optional<std::string> restoredPath;
    // Why the row failed or was rolled back.
    std::optional<std::string> error;

    // Reads a row of q_items leniently: a missing column or a value of another kind gives
    // the field's default, an unknown state `failed`, an unknown category `unknown`.
    static QuarantinedItem decode(const Row& row);

    friend bool operator==(const QuarantinedItem&, const QuarantinedItem&) = default;
};

// Every field under its name; absent fields left out and read as missing or null; the two
// dates in `dates`, either form read back.
JSONValue toJSON(const QuarantinedItem& item, DateForm dates = DateForm::secondsSince1970);
QuarantinedItem fromJSON(const JSONValue& value, std::type_identity<QuarantinedItem>);

} // namespace orvane
