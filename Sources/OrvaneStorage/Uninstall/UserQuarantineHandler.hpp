#pragma once

#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Uninstall/Uninstaller.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The user-quarantine step of the product's uninstall, shared by its front ends.
namespace orvane::Uninstaller {

// The items the uninstaller acts on: the committed ones, and those whose deletion for good
// was interrupted, which are finished whatever the choice, since the user had confirmed it.
const std::vector<QuarantineState>& handledQuarantineStates();

// How many items the plan's quarantine step puts back or deletes: the committed rows and the
// items found in the quarantine folder without a row. None when the journal cannot be read.
std::optional<std::int64_t> quarantinedItemCount(const CleanupExecutor& executor);

// Puts back (restore) or deletes for good (delete) every handled item of `executor`, and every
// item found without a journal row, under a confirmation granted now and not suggested by the
// assistant. Answers how many were done and the paths of those that were not: the original
// path of an item that failed, and for a found item whose place was not recorded (it cannot be
// put back) where it lies in the quarantine, so that it is named and kept. A journal that
// cannot be read gives nothing done and `unread`, so that the quarantine folder is kept.
UserQuarantineOutcome handleUserQuarantine(CleanupExecutor& executor, QuarantineChoice choice);

// The entries of the quarantine folder that neither a handled row nor a found item accounts
// for (what is not a batch folder, and the tool's own files); throws the journal's errors.
std::vector<std::string> unaccountedEntries(const CleanupExecutor& executor);

} // namespace orvane::Uninstaller
