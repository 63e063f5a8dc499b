#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Evidence/ItemEvidence.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Projects/ProjectActivity.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdict.hpp"

#include <optional>
#include <string>

namespace orvane {

// One candidate for a model decision: the planner's proposal, the evidence the model is
// shown, and the guard sentence that holds it back, if any.
struct ModelCandidate {
    CleanupProposal proposal;
    ItemEvidence evidence;
    std::optional<std::string> guardReason;

    // The proposal the user sees once `verdict` is applied: the model's words and score,
    // a title after the model's category for generic items, whether it is pre-selected,
    // only offered or left for an explicit choice, and the reinstall note of rebuildable
    // project folders (whose project's activity is measured with `activity` at `now`).
    // Without a verdict it is the plain proposal, never pre-selected. The candidate is not
    // changed; nothing fails.
    CleanupProposal applying(const std::optional<ModelVerdict>& verdict, ProjectActivity& activity,
                             Date now) const;

    // "today or yesterday", "<d> days ago", "<d÷30> months ago", "<d÷365> years ago".
    static std::string ago(int days);

    friend bool operator==(const ModelCandidate&, const ModelCandidate&) = default;
};

} // namespace orvane
