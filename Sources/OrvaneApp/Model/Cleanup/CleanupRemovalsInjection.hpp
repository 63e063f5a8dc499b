#pragma once

#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"

#include <utility>

namespace orvane {

// Writes the removals' fields directly, as if removals had run and programs had been asked to
// stop: tests and the screen renders show rows in states this computer's files are not in.
// Screens never use it; they read the room and call its operations.
class CleanupRemovalsInjection {
public:
    explicit CleanupRemovalsInjection(CleanupRemovals& room) : room_(room) {}

    void setStopRequested(const std::set<std::int32_t>& value) { room_.setStopRequested(value); }
    void setBlockerCheck(std::int64_t value) { room_.setBlockerCheck(value); }
    template <typename Change> void mutateRemovalQueue(Change&& change) {
        room_.mutateRemovalQueue(std::forward<Change>(change));
    }
    void setRemoving(const std::set<std::string>& value) { room_.setRemoving(value); }
    template <typename Change> void mutateRemovedPaths(Change&& change) {
        room_.mutateRemovedPaths(std::forward<Change>(change));
    }
    void setRemovedPaths(const std::set<std::string>& value) { room_.setRemovedPaths(value); }
    void setRemovedIDs(const std::set<std::string>& value) { room_.setRemovedIDs(value); }
    template <typename Change> void mutateRemovingPaths(Change&& change) {
        room_.mutateRemovingPaths(std::forward<Change>(change));
    }
    template <typename Change> void mutateRowProblems(Change&& change) {
        room_.mutateRowProblems(std::forward<Change>(change));
    }
    void setHeldPaths(const std::set<std::string>& value) { room_.setHeldPaths(value); }
    template <typename Change> void mutatePathRemovalQueue(Change&& change) {
        room_.mutatePathRemovalQueue(std::forward<Change>(change));
    }

private:
    CleanupRemovals& room_;
};

inline CleanupRemovalsInjection inject(CleanupRemovals& room) {
    return CleanupRemovalsInjection(room);
}

} // namespace orvane
