#pragma once
// The rules and texts of the category sheet: which of a category's candidates and of a
// folder's children it lists, what its bulk actions take, when a removal asks first, and
// what its header and confirmation say.

#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Service/ItemSummary.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

namespace CategorySheetText {
inline constexpr const char* fromLastScan = "From the last scan; nothing is changed.";
inline constexpr const char* searchInFolder = "Search in this folder";
inline constexpr const char* searchIn = "Search in ";
inline constexpr const char* back = "Back";
inline constexpr const char* compressFolder = "Compress folder";
inline constexpr const char* deleteFolder = "Delete folder…";
inline constexpr const char* compressAll = "Compress all";
inline constexpr const char* deleteAll = "Delete all…";
inline constexpr const char* done = "Done";
inline constexpr const char* nothingLeft = "Nothing left here";
inline constexpr const char* nothingLeftMessage =
    "Everything in this category was removed or is not in the last scan.";
inline constexpr const char* emptyFolder = "Empty, or not scanned in detail";
inline constexpr const char* emptyFolderMessage =
    "Small files are counted in the folder total but not listed one by one. Show it in the file "
    "manager to see everything.";
inline constexpr const char* confirmMessage =
    "It may hold your own data. You can put it back from Quarantine until you empty it; only "
    "then is the space freed.";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* protectedItem = "Protected: Kestrin never removes this";
inline constexpr int pageSize = 100;
} // namespace CategorySheetText

// Items that can be rebuilt or downloaded again (the first ten categories).
bool isRebuildable(DataCategory category);
// The categories whose sheet offers "Compress all".
bool isCompressible(DataCategory category);

// The category's candidates not yet moved away (`isGone`) that match the search (`matches`),
// in the model's order.
std::vector<CleanupProposal>
visibleCategoryItems(const std::vector<CleanupProposal>& items,
                     const std::function<bool(const CleanupProposal&)>& isGone,
                     const std::function<bool(const CleanupProposal&)>& matches);
// Of those, the ones a removal may take: not protected and not in use.
std::vector<CleanupProposal> deletableItems(const std::vector<CleanupProposal>& visible);
// What "Compress all" passes: the visible items whose own row offers compression (`offers`),
// never a protected item nor one in use.
std::vector<std::string> compressAllPaths(const std::vector<CleanupProposal>& visible,
                                          const std::function<bool(const std::string&)>& offers);

// A folder's children not compressed by this run, not moved away and matching the search.
std::vector<ItemSummary> visibleChildren(const std::vector<ItemSummary>& children,
                                         const std::set<std::string>& compressed,
                                         const std::function<bool(const std::string&)>& isRemoved,
                                         const std::function<bool(const ItemSummary&)>& matches);

// "4.2 GB in 3 places · rebuilt or downloaded again when needed".
std::string categorySubtitle(const std::vector<CleanupProposal>& visible, DataCategory category);
std::string searchPrompt(bool inFolder, DataCategory category);
// "Delete all…", or "Delete these 3…" while searching.
std::string deleteAllLabel(std::size_t deletable, bool searching);
// "3 items of Caches".
std::string deleteAllObject(std::size_t deletable, DataCategory category);
// "Collecting caches", "Opening Foo".
std::string collectingTitle(DataCategory category);
std::string openingTitle(const std::string& folder);
// "Nothing matches “query”", or "Nothing left here" without a query.
std::string nothingMatchesTitle(const std::string& query);
// Why a candidate's removal is blocked: in use, or protected; none otherwise.
std::optional<std::string> blockedBecause(const CleanupProposal& proposal);
// A candidate's removal goes at once only for a pre-selectable, rebuildable one that needs
// no confirmation of its own.
bool proposalDeletesAtOnce(const CleanupProposal& proposal, DataCategory category);
// A child goes without a confirmation only when it is itself rebuildable and safe or low risk.
bool childDeletesAtOnce(const ItemSummary& child);
// "1,234 files" for two files or more.
std::optional<std::string> childSubtitle(const ItemSummary& child);
// The confirmation's title and confirming button.
std::string confirmTitle(const std::string& object);
std::string confirmButton(std::int64_t bytes);
// Sums sizes, a negative total counting as 0.
std::int64_t allocatedTotal(const std::vector<CleanupProposal>& items);

} // namespace orvane
