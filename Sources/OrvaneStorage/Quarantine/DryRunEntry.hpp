#pragma once

#include "OrvaneStorage/Rules/Classification.hpp"
#include "OrvaneStorage/Safety/Refusal.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace orvane {

// What a quarantine call would do with one target.
namespace DryRunActions {

struct WouldRefuse {
    Refusal refusal;
    friend bool operator==(const WouldRefuse&, const WouldRefuse&) = default;
};
// On another volume than the quarantine: only a deletion for good could remove it.
struct NeedsIrreversibleDelete {
    std::string reason;
    friend bool operator==(const NeedsIrreversibleDelete&,
                           const NeedsIrreversibleDelete&) = default;
};
struct WouldQuarantine {
    friend bool operator==(const WouldQuarantine&, const WouldQuarantine&) = default;
};

} // namespace DryRunActions

using DryRunAction =
    std::variant<DryRunActions::WouldRefuse, DryRunActions::NeedsIrreversibleDelete,
                 DryRunActions::WouldQuarantine>;

// One target's dry-run verdict.
struct DryRunEntry {
    std::string targetID;
    std::string path;
    DryRunAction action;
    // The validator's classification; absent when refused.
    std::optional<Classification> classification;
    std::int64_t allocated = 0;
    // 0 when refused.
    std::int64_t estimatedReclaimable = 0;

    friend bool operator==(const DryRunEntry&, const DryRunEntry&) = default;
};

} // namespace orvane
