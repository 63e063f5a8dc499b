#include "OrvaneApp/Views/Cleanup/ProposalRowRules.hpp"

#include "OrvaneApp/Views/Cleanup/ProposalRowText.hpp"
#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Guard/CleanupGuard.hpp"

namespace orvane {

namespace {

bool startsWith(const std::optional<std::string>& text, std::string_view prefix) {
    return text && text->starts_with(prefix);
}

} // namespace

ProposalRowState proposalRowState(const CleanupProposal& proposal,
                                  const std::set<std::string>& removing,
                                  const ProposalListFacts& list, const ArchiveState& archive,
                                  const CompressState& compress) {
    ProposalRowState state;
    state.deciding = list.deciding;
    state.cleared = list.unblocked.contains(proposal.id);
    state.blocked =
        !state.cleared &&
        (state.deciding ? CleanupGuard::blocksRemoval(proposal.guardReason) : proposal.inUse());
    state.held = list.held.contains(proposal.path);
    state.removable = !state.blocked && proposal.classification.risk != RiskLevel::protected_;
    state.archiving = archive.busy.contains(proposal.path);
    state.removing = removing.contains(proposal.id);
    state.compressing = compress.busy.contains(proposal.path);
    return state;
}

ProposalRefusals proposalRefusals(const CleanupProposal& proposal, const ProposalRowState& state,
                                  const FormatChecks& checks) {
    ProposalRefusals refusals;
    if (state.blocked) {
        refusals.remove = blockedRefusal(ProposalRowText::cannotRemove, proposal.guardReason);
    } else if (!state.removable) {
        refusals.remove = ItemActionText::protectedItem;
    }

    if (proposal.members) {
        refusals.archive = refusals.compress = ProposalRowText::group;
    } else if (state.blocked) {
        refusals.archive = refusals.compress =
            blockedRefusal(ProposalRowText::cannotChange, proposal.guardReason);
    } else if (proposal.classification.risk == RiskLevel::protected_) {
        refusals.archive = refusals.compress = ItemActionText::protectedItem;
    } else {
        refusals.archive = checks.archive ? checks.archive() : std::nullopt;
        refusals.compress = checks.inPlace ? checks.inPlace() : std::nullopt;
        if (!refusals.compress && !(checks.offersCompression && checks.offersCompression())) {
            refusals.compress = ItemActionText::doesNotShrink;
        }
    }
    return refusals;
}

std::optional<std::string> proposalBusyText(const CleanupProposal& proposal,
                                            const ProposalRowState& state,
                                            const std::optional<std::string>& archivingNow,
                                            bool queued) {
    if (state.archiving) {
        // Only the file name is compared, as the job names its current item.
        return archivingNow == PathUtil::lastComponent(proposal.path) ? ItemActionText::archiving
                                                                      : ItemActionText::waiting;
    }
    if (state.removing) {
        return queued ? ItemActionText::waiting : ItemActionText::moving;
    }
    if (state.compressing) {
        return ItemActionText::compressing;
    }
    return std::nullopt;
}

std::vector<RowBadge> titleBadges(const CleanupProposal& proposal, const ProposalRowState& state) {
    std::vector<RowBadge> badges;
    if (!proposal.modelVersion && state.deciding && !proposal.guardReason) {
        badges.push_back({ProposalRowText::waitingForAI, RowTone::tertiary, {}});
    }
    if (!state.deciding && proposal.inUse()) {
        badges.push_back({ProposalRowText::inUse, RowTone::warn, {}});
    } else if (state.deciding && state.blocked) {
        badges.push_back({ProposalRowText::cannotBeRemovedNow, RowTone::warn, {}});
    } else if (proposal.needsAdmin.value_or(false)) {
        badges.push_back({ProposalRowText::needsPassword, RowTone::tertiary, {}});
    }
    if (proposal.isOrphanCandidate) {
        badges.push_back({ProposalRowText::appNotInstalled, RowTone::secondary,
                          ProposalRowText::appNotInstalledTip});
    }
    if (proposal.containsOtherProposals) {
        badges.push_back({ProposalRowText::containsItems, RowTone::tertiary, {}});
    }
    return badges;
}

std::vector<RowBadge> evidenceBadges(const CleanupProposal& proposal) {
    std::vector<RowBadge> badges;
    if (proposal.score) {
        badges.push_back({scoreBadge(*proposal.score),
                          scoreStandsOut(*proposal.score) ? RowTone::signal : RowTone::tertiary,
                          {}});
    }
    badges.push_back({confidenceBadge(proposal.classification.confidence), RowTone::tertiary, {}});
    if (proposal.guardReason && !proposal.autoSelectable) {
        badges.push_back({ProposalRowText::neverRecommended, RowTone::tertiary, {}});
    }
    return badges;
}

bool showsGuardWarning(const CleanupProposal& proposal, const ProposalRowState& state) {
    return proposal.guardReason.has_value() && !state.cleared;
}

bool showsBlockersLine(const CleanupProposal& proposal, const ProposalRowState& state) {
    if (state.held && !state.busy()) {
        return true;
    }
    return (state.blocked || state.cleared) &&
           (proposal.inUse() || startsWith(proposal.guardReason, "In use by") ||
            startsWith(proposal.guardReason, "A running process"));
}

DeleteRoute deleteRoute(const CleanupProposal& proposal) {
    return !proposal.requiresIndividualConfirmation && proposal.autoSelectable
               ? DeleteRoute::removeAtOnce
               : DeleteRoute::confirmFirst;
}

} // namespace orvane
