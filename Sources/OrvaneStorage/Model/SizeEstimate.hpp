#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/ReclaimCertainty.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// The bytes that removing one indexed item is expected to free, how sure that figure
// is, and why, in sentences shown to the user.
struct SizeEstimate {
    std::int64_t logical = 0;
    std::int64_t allocated = 0;
    // Never negative when built by forItem.
    std::int64_t estimatedReclaimable = 0;
    ReclaimCertainty certainty = ReclaimCertainty::exact;
    // One complete sentence each, in the order found.
    std::vector<std::string> caveats;

    // `snapshotsPresent`: whether local snapshots exist on the item's volume.
    static SizeEstimate forItem(const IndexedItem& item, bool snapshotsPresent);

    friend bool operator==(const SizeEstimate&, const SizeEstimate&) = default;
};

// JSON form: keys equal the field names. Reading fails with JSONDecodingError when a
// required member is missing or of the wrong kind.
JSONValue toJSON(const SizeEstimate& value);
SizeEstimate fromJSON(const JSONValue& json, std::type_identity<SizeEstimate>);

} // namespace orvane
