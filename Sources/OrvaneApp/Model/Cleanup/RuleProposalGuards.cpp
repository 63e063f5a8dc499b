/*
 * Copies guard reasons from the model's candidates to the rules' proposals, matching them by exact
 * path. It first indexes the candidates and then changes the proposals in place, so its cost does
 * not grow with the product of both lists.
 */
#include "OrvaneApp/Model/Cleanup/RuleProposalGuards.hpp"

#include "OrvaneStorage/Guard/CleanupGuard.hpp"

#include <map>
#include <string>

namespace orvane {

void takeCandidateGuards(std::vector<CleanupProposal>& proposals,
                         const std::vector<ModelCandidate>& candidates) {
    // Holds pointers into the candidates instead of copies, so that list must stay unchanged while
    // the map is in use.
    std::map<std::string, const std::optional<std::string>*> guards;
    for (const ModelCandidate& candidate : candidates) {
        // emplace keeps the first entry, so of several candidates with one path the earliest gives
        // the guard.
        guards.emplace(candidate.proposal.path, &candidate.guardReason);
    }
    for (CleanupProposal& proposal : proposals) {
        const auto found = guards.find(proposal.path);
        if (found == guards.end()) {
            continue;
        }
        const std::optional<std::string>& guard = *found->second;
        // The assignment replaces whatever guard the proposal had. For an item that is not ticked,
        // a candidate without a guard therefore clears it.
        if (CleanupGuard::neverRemovable(guard) || !proposal.autoSelectable) {
            proposal.guardReason = guard;
        }
    }
}

} // namespace orvane
