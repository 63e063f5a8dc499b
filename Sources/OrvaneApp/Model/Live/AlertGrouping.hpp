#pragma once

#include "OrvaneCore/Records/SystemAlert.hpp"

#include <string>
#include <vector>

namespace orvane {

// How the alert list collapses repeats. The group key of an alert is "runaway-cpu-name:" and
// the process name for a runaway-processor alert whose title names a process, otherwise its
// kind; so reports about processes of one name (whatever their ids) form one group.
std::string alertGroup(const SystemAlert& alert);

// True when `lhs` was created strictly later than `rhs`: the order of the list, used with a
// stable sort so that alerts of one instant keep the store's order.
bool newerThan(const SystemAlert& lhs, const SystemAlert& rhs);

// The alerts whose group key has not occurred earlier in `alerts`, in the same order.
std::vector<SystemAlert> onePerGroup(const std::vector<SystemAlert>& alerts);

// Newest first, then the newest of each group only.
std::vector<SystemAlert> newestOfEachGroup(std::vector<SystemAlert> alerts);

} // namespace orvane
