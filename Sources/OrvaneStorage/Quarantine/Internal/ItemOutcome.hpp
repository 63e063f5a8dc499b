#pragma once

#include "OrvaneStorage/Quarantine/CleanupItemResult.hpp"
#include "OrvaneStorage/Safety/ActionTarget.hpp"
#include "OrvaneStorage/Safety/Refusal.hpp"

#include <string>
#include <utility>

namespace orvane::quarantine_detail {

inline constexpr const char* journalRefusal =
    "The action could not be journalled, so it was not performed.";

// An item the quarantine would not take, and why.
inline CleanupItemResult refused(const ActionTarget& target, RefusalCode code,
                                 std::string message) {
    return CleanupItemResult{target.id, target.path,
                             CleanupOutcomes::Refused{Refusal{code, std::move(message)}}, 0};
}

// An item whose move failed, and why.
inline CleanupItemResult failed(const ActionTarget& target, std::string reason) {
    return CleanupItemResult{target.id, target.path, CleanupOutcomes::Failed{std::move(reason)}, 0};
}

} // namespace orvane::quarantine_detail
