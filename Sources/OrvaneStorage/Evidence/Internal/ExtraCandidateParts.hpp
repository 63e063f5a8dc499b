#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Evidence/ItemEvidence.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

// The pieces every extra candidate source shares: the guard sentences the user reads and
// the defaults of a proposal a source builds itself.
namespace orvane::ExtraCandidateParts {

inline constexpr std::string_view ownDataGuard =
    "Your own data: offered for your decision, never pre-selected.";
inline constexpr std::string_view administratorGuard =
    "Needs your administrator password to remove: offered for your decision, never "
    "pre-selected.";
inline constexpr std::string_view protectedBySystemGuard =
    "Managed by the system: it is marked immutable, so no app can remove it until an "
    "administrator clears that mark.";
inline constexpr std::string_view informationOnlyGuard =
    "Managed by the system or outside what Kestrin may clean: shown for information only.";
inline constexpr std::string_view backgroundJobGuard =
    "A background job that starts by itself: offered for your decision, never pre-selected.";
inline constexpr std::string_view systemDataGuard =
    "System data: offered for your decision, never pre-selected.";
inline constexpr std::string_view busyGuard =
    "A running process is working in this folder or its project right now.";

// Whole days from `date` to `now`, truncated toward zero; a date in the future gives 0.
inline int wholeDaysSince(Date date, Date now) {
    const double days = std::trunc(now.secondsSince(date) / 86400);
    if (!(days > 0)) {
        return 0;
    }
    return days >= 2e9 ? 2'000'000'000 : static_cast<int>(days);
}

// A day count of a record as the evidence's day count.
inline int evidenceDays(std::int64_t days) {
    return static_cast<int>(std::clamp<std::int64_t>(days, 0, 2'000'000'000));
}

// A proposal that no rule or owner speaks for: never pre-selected, confirmed on its own,
// with nothing running, no risks and no model words.
inline CleanupProposal plainProposal() {
    CleanupProposal proposal;
    proposal.autoSelectable = false;
    proposal.requiresIndividualConfirmation = true;
    return proposal;
}

// The evidence of one file that `proposal` was built for, before its signals and content.
inline ItemEvidence fileEvidence(const CleanupProposal& proposal, const IndexedItem& file,
                                 Date now) {
    ItemEvidence evidence;
    evidence.path = proposal.displayPath;
    evidence.kind = "file";
    evidence.sizeBytes = file.allocatedSize;
    evidence.fileCount = 1;
    evidence.modifiedDays = wholeDaysSince(file.modified, now);
    return evidence;
}

} // namespace orvane::ExtraCandidateParts
