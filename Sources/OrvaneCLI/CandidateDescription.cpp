/*
 * Turns a cleanup proposal into the JSON object that commands print, with a one-word tier drawn
 * from the model's verdict. Values the proposal lacks are given a default or passed on as
 * optional.
 */
#include "OrvaneCLI/CandidateDescription.hpp"

#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Rules/StorageRule.hpp"

namespace orvane::cli {

// The order of the tests decides: without a model version the answer is "unjudged" even if
// `autoSelectable` is set, and "recommended" comes before the model's offer is looked at. A judged
// proposal with no recorded offer counts as "keep".
std::string tier(const CleanupProposal& proposal) {
    if (!proposal.modelVersion) {
        return "unjudged";
    }
    if (proposal.autoSelectable) {
        return "recommended";
    }
    return proposal.modelOffers.value_or(false) ? "offered" : "keep";
}

JSONValue describe(const CleanupProposal& proposal, const std::optional<ItemEvidence>& evidence) {
    JSONValue::Object members{
        {"id", proposal.id},
        {"path", PathText::json(proposal.displayPath)},
        {"title", proposal.title},
        {"bytes", proposal.size.allocated},
        {"files", proposal.fileCount},
        {"tier", tier(proposal)},
        {"category", JSONValue::from(proposal.classification.category)},
        {"risk", riskName(proposal.classification.risk)},
        {"needs_admin", proposal.needsAdmin.value_or(false)},
        {"removable_now", !CleanupGuard::blocksRemoval(proposal.guardReason)},
        {"score", JSONValue::from(proposal.score)},
        {"score_note", JSONValue::from(proposal.scoreNote)},
        {"reason", JSONValue::from(proposal.modelReason)},
        {"consequence", JSONValue::from(proposal.consequence())},
        {"guard", JSONValue::from(proposal.guardReason)},
        {"model", JSONValue::from(proposal.modelVersion)},
    };
    // Without evidence these two keys are left out altogether, so a reader must test for their
    // presence.
    if (evidence) {
        members.emplace("modified_days", evidence->modifiedDays);
        members.emplace("kind", evidence->kind);
    }
    return JSONValue(std::move(members));
}

} // namespace orvane::cli
