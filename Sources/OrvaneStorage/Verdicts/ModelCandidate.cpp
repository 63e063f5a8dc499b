/*
 * Merges a model verdict into a copy of the planner's proposal and decides whether the item is
 * ticked, only offered or left for an explicit choice. The verdict's fields, title and score come
 * first, then the rules that can tick the item, and last the reinstall rule, which can untick it
 * again. `preselected` carries the tick to the end, where the offer and confirmation flags are
 * derived from it; the early returns set their flags themselves.
 */
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"

#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Projects/ReinstallCost.hpp"
#include "OrvaneStorage/Verdicts/CleanupScore.hpp"
#include "OrvaneStorage/Verdicts/ModelTitle.hpp"

namespace orvane {

namespace {

const char* const remarkSeparator = " · ";

// A proposal without a note would get one that begins with the separator, so applying sets the
// note first.
void appendRemark(CleanupProposal& proposal, const std::string& remark) {
    proposal.scoreNote = proposal.scoreNote.value_or("") + remarkSeparator + remark;
}

bool mayRemoveAsLeftover(const CleanupProposal& proposal, const ModelVerdict& verdict) {
    return proposal.isOrphanCandidate && verdict.action != ModelDecision::keep &&
           !isUsersOwnData(verdict.category) && verdict.risk != RiskLevel::protected_;
}

// The one way a guarded item can still be ticked, hence the narrow conditions: all of them must
// hold, and the score plays no part.
bool mayRemoveAsLossless(const ModelVerdict& verdict, const std::optional<std::string>& guard) {
    return verdict.losesNothing() && verdict.action != ModelDecision::keep &&
           (verdict.risk == RiskLevel::safe || verdict.risk == RiskLevel::low) &&
           verdict.confidence != Confidence::low && !isUsersOwnData(verdict.category) &&
           CleanupGuard::onlyHoldsBackTicking(guard);
}

} // namespace

std::string ModelCandidate::ago(int days) {
    if (days <= 1) {
        return "today or yesterday";
    }
    if (days < 60) {
        return std::to_string(days) + " days ago";
    }
    if (days < 730) {
        return std::to_string(days / 30) + " months ago";
    }
    // Years start at 730 days, so 729 gives "24 months ago" and 730 gives "2 years ago".
    return std::to_string(days / 365) + " years ago";
}

CleanupProposal ModelCandidate::applying(const std::optional<ModelVerdict>& verdict,
                                         ProjectActivity& activity, Date now) const {
    CleanupProposal p = proposal;
    p.guardReason = guardReason;
    if (!verdict) {
        p.autoSelectable = false;
        p.requiresIndividualConfirmation = true;
        return p;
    }
    const ModelVerdict& v = *verdict;
    const bool offers = v.action != ModelDecision::keep;

    p.modelVersion = v.modelVersion;
    p.modelReason = v.reason;
    p.modelConsequence = v.consequence;
    p.classification.category = v.category;
    p.classification.risk = v.risk;
    p.classification.confidence = v.confidence;

    // The model names the item only where the rules said no more than where it lies.
    if (!CleanupGuard::specificRule(p.classification)) {
        // A leftover the model would keep gets the category's title, since the other one would
        // suggest removing it.
        const std::string title = p.isOrphanCandidate && offers
                                      ? std::string("Leftover of removed software")
                                      : std::string(modelTitle(v.category));
        p.title = title;
        p.classification.title = title;
    }

    const CleanupScore score(v, evidence.sizeBytes, evidence.modifiedDays);
    p.score = score.value;
    p.scoreNote = score.explanation(evidence.sizeBytes, evidence.modifiedDays, v);

    bool preselected = false;
    if (guardReason) {
        p.autoSelectable = false;
    } else {
        // Approval and score are both needed: an approved item with a score of 39 stays unticked
        // here.
        preselected = v.approvesRemoval() && score.value >= CleanupScore::recommendAt;
        p.autoSelectable = preselected;
        if (mayRemoveAsLeftover(p, v)) {
            // Data of removed software needs neither approval nor a minimum score.
            p.autoSelectable = true;
            appendRemark(p, "left behind by software that is no longer installed");
            preselected = true;
        }
    }
    if (!preselected && mayRemoveAsLossless(v, guardReason)) {
        p.autoSelectable = true;
        // Clears the copy's reason only, so a ticked item does not show a sentence that holds it
        // back. The candidate keeps its own.
        p.guardReason.reset();
        appendRemark(p, "nothing is lost by removing it");
        preselected = true;
    }

    if (const auto reinstall = ReinstallCost::rule(p.path)) {
        p.modelConsequence = reinstall->note;
        // When the project's activity is unknown, the age of the item itself stands in for it.
        const int idleDays = activity.daysSinceActive(p.path, now).value_or(evidence.modifiedDays);
        if (idleDays < ReinstallCost::veryOldDays) {
            p.autoSelectable = false;
            // Replaces the whole note, including remarks added above, because the tick they
            // explained is withdrawn.
            p.scoreNote = "the project was last worked on " + ago(idleDays) +
                          "; kept until it has been left for a year";
            p.modelOffers = false;
            p.requiresIndividualConfirmation = true;
            return p;
        }
        // A rule without minDays stays unticked even for a project idle long enough, but can still
        // be offered. With minDays set, the tick decided above stands.
        if (!reinstall->minDays) {
            if (preselected) {
                p.autoSelectable = false;
                appendRemark(p, "never ticked for you");
            }
            p.modelOffers = offers;
            p.requiresIndividualConfirmation = true;
            return p;
        }
    }

    // A ticked item is not offered as well, and a keep verdict that was not ticked gives neither,
    // leaving only the explicit choice.
    p.modelOffers = !preselected && offers;
    p.requiresIndividualConfirmation = !preselected;
    return p;
}

} // namespace orvane
