// The Clean up area's removals; what holds a proposal up lives in CleanupBlockers.cpp, moving
// chosen paths and the rows' removal state in CleanupPathRemovals.cpp, and moving the list's
// proposals in CleanupProposalRemovals.cpp.

#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"

#include <utility>

namespace orvane {

CleanupRemovals::CleanupRemovals(Parts parts, Surroundings surroundings)
    : home_(std::move(parts.home)), clock_(parts.clock), outcomes_(parts.outcomes),
      actionGate_(parts.actionGate), audit_(std::move(parts.audit)), apps_(parts.apps),
      list_(parts.list), surroundings_(std::move(surroundings)) {}

CleanupRemovals::~CleanupRemovals() = default;

void CleanupRemovals::setWorkPool(QThreadPool* pool) {
    pool_ = pool;
}

} // namespace orvane
