#pragma once
// The texts of the Quarantine screen: its header and confirmation, the quarantine panel with
// its rows and notices, the system quarantine card, the purge card and the list of all changes.
// Pure functions of their figures; sizes never show below zero.

#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::QuarantineText {

inline constexpr const char* title = "Quarantine";
inline constexpr const char* allChanges = "All changes";
inline constexpr const char* viewLabel = "View";
inline constexpr const char* emptyAllTitle = "Empty the quarantine?";
inline constexpr const char* cancel = "Cancel";

// The header's subtitle over everything in both quarantines.
std::string subtitle(std::int64_t count, std::int64_t bytes);
// The same, also telling of items found without a journal row and of a journal that could not
// be read: never "Empty." while anything lies there, or while nothing says what does.
struct HeaderFigures {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::int64_t foundCount = 0;
    std::int64_t foundBytes = 0;
    bool journalUnread = false;
};
std::string subtitle(const HeaderFigures& figures);
// The first segment: "Removed", with the count when there is anything.
std::string removedSegment(std::int64_t count);
std::string emptyButton(std::int64_t bytes);
std::string emptyAllMessage(bool systemEntries);
std::string emptyAllButton(std::int64_t count, std::int64_t bytes);

// The quarantine panel.
// The display name of a storage category, which the panel's search also looks at.
std::string categoryTitle(DataCategory category);
inline constexpr const char* nothingTitle = "Nothing is in the quarantine";
inline constexpr const char* unreadTitle = "The quarantine's journal could not be read";
// Where the items are when their journal could not be read, and why they stay there.
std::string unreadMessage(const std::string& folder);
inline constexpr const char* nothingMessage =
    "What you delete in Clean up, Disk or Apps waits here first, so you can put it back.";
inline constexpr const char* searchPrompt = "Search the quarantine";

// Items found in the quarantine folder without a row in its journal.
std::string foundTitle(std::size_t count);
std::string foundMessage(std::size_t count, std::int64_t bytes);
// Where a found item came from, as recorded beside it, or that this was not recorded.
std::string foundPlace(const std::optional<std::string>& originalPath);
inline constexpr const char* putBackInFolder = "Put back in\u2026";
inline constexpr const char* chooseFolderTitle = "Choose a folder to put it back in";
inline constexpr const char* footnote =
    "Compressed and archived files are not here: they stay where they were. Undo them from Disk.";
inline constexpr const char* putBack = "Put back";
inline constexpr const char* puttingBack = "Putting back\u2026";
inline constexpr const char* deleting = "Deleting\u2026";
inline constexpr const char* deleteForGood = "Delete for good";
std::string searchCount(std::size_t shown, std::size_t total);
std::string expiredTitle(std::size_t count, std::int64_t retentionDays);
std::string expiredMessage(std::size_t count, std::int64_t bytes);
std::string expiredAction(std::size_t count);
// A row's time when it has stayed too long.
std::string overRetention(std::int64_t retentionDays);
std::string deleteAccessibleName(const std::string& name);
std::string restoreTitle(const std::string& name);
std::string restoreMessage(const std::string& originalPath);
std::string purgeTitle(std::size_t count, const std::string& firstName);
std::string purgeButton(std::int64_t bytes);
inline constexpr const char* purgeMessage =
    "This cannot be undone. Kestrin then reports how much free space it really gave back.";

// The system quarantine card.
inline constexpr const char* systemTitle = "System quarantine";
inline constexpr const char* deleteAllPermanently = "Delete all permanently\u2026";
inline constexpr const char* restoreEllipsis = "Restore\u2026";
inline constexpr const char* deleteEllipsis = "Delete\u2026";
inline constexpr const char* deleteSystemTitle = "Permanently delete the system quarantine?";
inline constexpr const char* deletePermanently = "Delete permanently";
std::string systemSummary(std::size_t count, std::int64_t bytes);
std::string deleteEntryTitle(const std::string& name);
std::string deleteEntryButton(std::int64_t bytes);
std::string deleteEntryMessage(const std::string& original);
std::string deleteSystemMessage(std::int64_t bytes);

// The purge card.
std::string purgeHeadline(std::int64_t position, std::int64_t total);
std::string purgeFreed(std::int64_t doneBytes, std::int64_t totalBytes);
std::string purgeNow(const std::string& title, std::int64_t bytes, std::int64_t seconds);

// The list of all changes.
inline constexpr const char* changesPrompt = "Search changes";
inline constexpr const char* keptHere = "Kept on this computer only";
inline constexpr const char* noChanges = "No changes yet";
inline constexpr const char* changesMessage =
    "Deleting, putting back, archiving, compressing, limits on apps and the charge limit are all "
    "written down here, also when Kestrin refused to do something.";
inline constexpr const char* bySystem = "by Kestrin, for safety";
std::string nothingMatches(const std::string& query);
// The line under a change that did not simply succeed; none for a success.
std::optional<std::string> changeOutcome(const AuditEntry& entry);

} // namespace orvane::QuarantineText
