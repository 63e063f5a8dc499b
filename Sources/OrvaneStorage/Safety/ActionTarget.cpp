/*
 * Turns a reviewed proposal into the targets an action works on, and carries targets to and from
 * JSON. `targets` first builds one target for the whole proposal and, where the proposal lists
 * members, uses it as the template for one target per member. Encoding writes the trust flags with
 * the rest while decoding discards them, so a target that makes the round trip can differ from the
 * one written.
 */
#include "OrvaneStorage/Safety/ActionTarget.hpp"

#include "OrvaneStorage/Planner/CleanupProposal.hpp"

namespace orvane {

ActionTarget ActionTarget::fromProposal(const CleanupProposal& proposal, bool individuallyConfirmed,
                                        std::optional<RiskLevel> externalRiskHint) {
    // `modelApproved` needs both halves: a proposal that is pre-selected without a model's verdict
    // gives false, and so does one the model decided but that is not pre-selected.
    return ActionTarget{
        .id = proposal.id,
        .path = proposal.path,
        .identity = proposal.identity,
        .individuallyConfirmed = individuallyConfirmed,
        .externalRiskHint = externalRiskHint,
        .modelApproved = proposal.decidedByModel() && proposal.autoSelectable,
        .allocatedSize = proposal.size.allocated,
        .estimatedReclaimable = proposal.size.estimatedReclaimable,
    };
}

std::vector<ActionTarget> ActionTarget::targets(const CleanupProposal& proposal,
                                                bool individuallyConfirmed,
                                                std::optional<RiskLevel> externalRiskHint) {
    const ActionTarget whole = fromProposal(proposal, individuallyConfirmed, externalRiskHint);
    // An absent member list and an empty one differ: absent yields the whole proposal as one
    // target, empty falls through the loop and yields no targets.
    if (!proposal.members) {
        return {whole};
    }
    std::vector<ActionTarget> result;
    result.reserve(proposal.members->size());
    for (const FileMember& member : *proposal.members) {
        // The copy brings the proposal's id, confirmation, risk hint and model approval; what
        // describes the file itself is then replaced.
        ActionTarget target = whole;
        target.path = member.path;
        target.identity = FileIdentity{{member.dev, member.inode}, false};
        // A member has a single size, which serves for both amounts. Keeping the proposal's totals
        // would repeat them in each target, and a sum over the targets would count the group
        // several times.
        target.allocatedSize = member.size;
        target.estimatedReclaimable = member.size;
        result.push_back(std::move(target));
    }
    return result;
}

JSONValue toJSON(const ActionTarget& target) {
    JSONValue::Object members;
    members.emplace("id", target.id);
    members.emplace("path", target.path);
    members.emplace("identity", toJSON(target.identity));
    members.emplace("individuallyConfirmed", target.individuallyConfirmed);
    if (target.externalRiskHint) {
        members.emplace("externalRiskHint", toJSON(*target.externalRiskHint));
    }
    // Tests for presence, not for truth: a known false is written as false, and an unknown is left
    // out.
    if (target.modelApproved) {
        members.emplace("modelApproved", *target.modelApproved);
    }
    members.emplace("allocatedSize", target.allocatedSize);
    members.emplace("estimatedReclaimable", target.estimatedReclaimable);
    return JSONValue(std::move(members));
}

ActionTarget fromJSON(const JSONValue& value, std::type_identity<ActionTarget>) {
    ActionTarget target;
    target.id = value.requiredMember<std::string>("id");
    target.path = value.requiredMember<std::string>("path");
    target.identity = value.requiredMember<FileIdentity>("identity");
    // Read so that a malformed document still fails, but never trusted: they could only
    // lower what the checks demand. A risk hint can only raise it, so it is kept.
    (void)value.requiredMember<bool>("individuallyConfirmed");
    (void)value.optionalMember<bool>("modelApproved");
    target.externalRiskHint = value.optionalMember<RiskLevel>("externalRiskHint");
    target.allocatedSize = value.requiredMember<std::int64_t>("allocatedSize");
    target.estimatedReclaimable = value.requiredMember<std::int64_t>("estimatedReclaimable");
    return target;
}

} // namespace orvane
