#pragma once

#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"

#include <vector>

namespace orvane {

// Gives the rules' proposals the guards the candidates of the same items carry, so that the
// rows say what the tool's list says: a guard that keeps an item for good always (such a
// proposal is then never listed), any other guard where the rules do not tick the item. A
// proposal the rules tick keeps none, as they found it plain junk; one without a candidate
// is left as it was.
void takeCandidateGuards(std::vector<CleanupProposal>& proposals,
                         const std::vector<ModelCandidate>& candidates);

} // namespace orvane
