#pragma once

#include "OrvaneCore/Records/RiskLevel.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Inventory/OwnershipRelation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// How much removing data left behind by a removed application costs: a level (`safe`, `low`
// or `medium`), its label ("No risk", "Low risk", "Check first") and one sentence why.
struct LeftoverRisk {
    RiskLevel level = RiskLevel::safe;
    std::string label;
    std::string why;

    // The risk of a leftover of this relation, presumed to be `bundleID`'s, against the
    // installed applications of `graph` (the same maker's ones may share it) and the whole
    // days since it changed (none when unknown). Reads nothing; never fails.
    static LeftoverRisk assess(OwnershipRelation relation, std::string_view bundleID,
                               const OwnershipGraph& graph,
                               std::optional<std::int64_t> modifiedDays);

    friend bool operator==(const LeftoverRisk&, const LeftoverRisk&) = default;
};

} // namespace orvane
