#pragma once

#include "OrvaneStorage/Planner/CleanupProposal.hpp"

#include <vector>

namespace orvane::ModelDecisionList {

// The judged proposals of one run in their final order: a proposal inside an auto-selected
// one is dropped (its folder goes as a whole; a proposal with members never counts as its
// folder, since only its members go), `containsOtherProposals` is set anew, and
// the list runs pre-selected first, then offered, then the rest; within each, higher score
// first, then larger reclaimable size, then path order.
std::vector<CleanupProposal> resolve(std::vector<CleanupProposal> proposals);

} // namespace orvane::ModelDecisionList
