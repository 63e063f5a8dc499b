#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/RiskLevel.hpp"
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

struct CleanupProposal;

// One item the user decided to act on, frozen as it was reviewed.
//
// The trust flags (`individuallyConfirmed`, `modelApproved`) are the front end's own
// judgement: it sets them from its state when it makes the target, and decoding a target from
// outside JSON leaves them at their untrusting values.
struct ActionTarget {
    // The reviewed proposal's id.
    std::string id;
    std::string path;
    // As recorded at the scan.
    FileIdentity identity = {};
    bool individuallyConfirmed = false;
    // Can only raise the effective risk.
    std::optional<RiskLevel> externalRiskHint = std::nullopt;
    // Absent means unknown, which counts as not approved.
    std::optional<bool> modelApproved = std::nullopt;
    std::int64_t allocatedSize = 0;
    std::int64_t estimatedReclaimable = 0;

    // `modelApproved` is the proposal's pre-selection when a model verdict was applied to
    // it, otherwise false. For a proposal that stands for members, use `targets`.
    static ActionTarget fromProposal(const CleanupProposal& proposal, bool individuallyConfirmed,
                                     std::optional<RiskLevel> externalRiskHint);
    // What acting on a proposal touches: for one that stands for several files (an age group
    // of an attachment folder, whose `path` is the folder all groups share) one target per
    // member, each with the proposal's id and the member's own identity, so that acting on
    // one group never reaches the shared folder; otherwise the one target of `fromProposal`.
    static std::vector<ActionTarget> targets(const CleanupProposal& proposal,
                                             bool individuallyConfirmed,
                                             std::optional<RiskLevel> externalRiskHint);

    bool isModelApproved() const { return modelApproved.value_or(false); }

    friend bool operator==(const ActionTarget&, const ActionTarget&) = default;
};

// Keys "id", "path", "identity", "individuallyConfirmed", "externalRiskHint" (left out when
// absent), "modelApproved" (likewise), "allocatedSize", "estimatedReclaimable".
JSONValue toJSON(const ActionTarget& target);
// Requires every key but the two optional ones. The trust flags are not taken from the
// document: `individuallyConfirmed` is false and `modelApproved` absent.
ActionTarget fromJSON(const JSONValue& value, std::type_identity<ActionTarget>);

} // namespace orvane
