#pragma once
// The texts and figures of the review sheet, the dry run shown before a selection moves to
// the quarantine: its title, each entry's symbol and sentence, and the summary of what would
// move. The title counts proposals; the list and the summary count targets (a set of files
// gives one entry per file).

#include "OrvaneStorage/Quarantine/DryRunEntry.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

namespace ReviewText {
inline constexpr const char* dryRun =
    "This is a dry run: each item was just re-checked against the safety rules as it is on disk "
    "right now. Nothing has been changed yet.";
inline constexpr const char* checking = "Checking each item…";
inline constexpr const char* otherVolume =
    "Items on another volume cannot be quarantined and are left alone here.";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* move = "Move to quarantine";
} // namespace ReviewText

// "Review 1 item", "Review 3 items".
std::string reviewTitle(std::size_t proposals);

enum class ReviewTone { bad, warn, good };
struct ReviewEntryLook {
    std::string_view symbol;
    ReviewTone tone;

    friend bool operator==(const ReviewEntryLook&, const ReviewEntryLook&) = default;
};
ReviewEntryLook entryLook(const DryRunAction& action);
// "Will be skipped: …", "Cannot be quarantined: …", "Will be moved to quarantine
// (restorable)."
std::string entrySentence(const DryRunAction& action);
// The entry's bytes, never below 0: what moving it frees, or, for an item that stays where it
// is, its size, so that a skipped item does not read as empty.
std::string entryAmount(const DryRunEntry& entry);

struct ReviewSummary {
    std::size_t moving = 0;
    std::size_t entries = 0;
    // What the moving entries free together (may be negative; shown as 0).
    std::int64_t bytes = 0;
    bool needsIrreversibleDelete = false;

    friend bool operator==(const ReviewSummary&, const ReviewSummary&) = default;
};
ReviewSummary reviewSummary(const std::vector<DryRunEntry>& entries);
// "2 of 3 will be moved to quarantine (about 1.2 GB). They stay on this disk and can be
// restored for 14 days; free space only grows when you empty the quarantine."
std::string summaryText(const ReviewSummary& summary, std::int64_t retentionDays);
// Only a finished dry run with at least one entry that would move may be confirmed.
bool canMove(const std::optional<std::vector<DryRunEntry>>& entries);

} // namespace orvane
