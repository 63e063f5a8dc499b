#pragma once

#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Uninstall/Uninstaller.hpp"

#include <vector>

// The user-quarantine step of the product's uninstall, shared by its front ends.
namespace orvane::Uninstaller {

// The items the uninstaller acts on: the committed ones, and those whose deletion for good
// was interrupted, which are finished whatever the choice, since the user had confirmed it.
const std::vector<QuarantineState>& handledQuarantineStates();

// Puts back (restore) or deletes for good (delete) every handled item of `executor`, under a
// confirmation granted now and not suggested by the assistant. Answers how many were done and
// the original paths of those that failed; a journal that cannot be read gives nothing done
// and `unread`, so that the quarantine folder is kept.
UserQuarantineOutcome handleUserQuarantine(CleanupExecutor& executor, QuarantineChoice choice);

} // namespace orvane::Uninstaller
