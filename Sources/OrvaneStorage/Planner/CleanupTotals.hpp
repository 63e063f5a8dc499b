#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/Model/ReclaimCertainty.hpp"

#include <cstdint>
#include <type_traits>

namespace orvane {

// A list of proposals summed for display: how many, and the bytes of those that hold no
// other proposal, so that nested ones are not counted twice.
struct CleanupTotals {
    // Every proposal of the list, those that contain others included.
    std::int64_t count = 0;
    std::int64_t allocated = 0;
    std::int64_t estimatedReclaimable = 0;
    // The weakest certainty of any proposal; `exact` for an empty list.
    ReclaimCertainty certainty = ReclaimCertainty::exact;

    friend bool operator==(const CleanupTotals&, const CleanupTotals&) = default;
};

// All four keys are written and required.
JSONValue toJSON(const CleanupTotals& totals);
CleanupTotals fromJSON(const JSONValue& json, std::type_identity<CleanupTotals>);

} // namespace orvane
