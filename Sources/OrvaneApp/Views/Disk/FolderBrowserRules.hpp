#pragma once
// The rules of the Disk screen's folder browser: which rows it lists, the treemap's tiles and
// their tint, when the list starts again at its first page, and how a row shows its item.

#include "OrvaneApp/Model/Index/BrowseRow.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

namespace FolderBrowserText {
inline constexpr const char* title = "Folders";
inline constexpr const char* upOneLevel = "Up one level";
inline constexpr const char* scannedRoots = "Scanned roots";
// The trail's crumb that stands for the folders folded out of it, and its menu of them.
inline constexpr const char* foldedFolders = "…";
inline constexpr const char* foldedFoldersName = "Folders between";
inline constexpr const char* searchPrompt = "Search names (Return)";
inline constexpr const char* largeFiles = "Files ≥ 100 MB";
inline constexpr const char* map = "Map";
inline constexpr const char* clear = "Clear";
inline constexpr const char* loading = "Loading…";
inline constexpr const char* nothingIndexed =
    "Nothing indexed here. Files under 1 MB are counted in their folder's total but not "
    "listed individually.";
inline constexpr const char* footnote =
    "Folders show the total of everything inside, including small files that are not listed. "
    "“On disk” is allocated space; it is smaller than file size for sparse or compressed files "
    "and can be shared with clones.";
inline constexpr const char* opensFolder = "Opens this folder";
inline constexpr const char* detailsFor = "Details for ";
// The row's named actions for assistive technologies, in their order.
inline constexpr const char* archiveAction = "Archive";
inline constexpr const char* compressAction = "Compress";
inline constexpr const char* deleteAction = "Delete";
inline constexpr const char* detailsAction = "Details";
inline constexpr int pageSize = 100;
inline constexpr std::size_t maxTiles = 60;
} // namespace FolderBrowserText

// How safe a tile's item is to remove, by the classification: the four legend entries.
enum class BrowserTint { rebuildable, review, keep, unclassified };
BrowserTint browserTint(const Classification& classification);
// The legend's label of each tint, in the legend's order.
std::string browserTintLabel(BrowserTint tint);
inline constexpr BrowserTint browserTintLegend[] = {BrowserTint::rebuildable, BrowserTint::review,
                                                    BrowserTint::keep, BrowserTint::unclassified};

// Folders and packages are browsed into; everything else opens its details.
bool isFolderLike(ItemKind kind);

// The search results when a search is shown, else the folder's rows, without the rows whose
// path (or a folder of it) was moved to the quarantine; in the model's order. Scan roots that
// share a name ("tmp" for /tmp and /var/tmp) are named by their paths instead.
std::vector<BrowseRow> listedRows(const std::vector<BrowseRow>& rows,
                                  const std::optional<std::vector<BrowseRow>>& searchResults,
                                  const std::function<bool(const std::string&)>& isRemoved);

// One treemap tile: the first 60 listed rows with at least one byte, in list order.
struct BrowserTile {
    std::string id;
    std::string name;
    std::int64_t bytes = 0;
    BrowserTint tint = BrowserTint::unclassified;
    bool isDirectory = false;

    friend bool operator==(const BrowserTile&, const BrowserTile&) = default;
};
std::vector<BrowserTile> browserTiles(const std::vector<BrowseRow>& listed);
// The listed row a tile stands for (the first with its id), or none.
std::optional<BrowseRow> rowForTile(const std::vector<BrowseRow>& listed, const std::string& id);

// The treemap shows with "Map" ticked, no search shown and at least two listed rows.
bool browserShowsTreemap(bool mapTicked, bool searching, std::size_t listed);

// The list goes back to its first page whenever this text changes: the last crumb's id (or
// -1), "|", and the number of search results (or -1).
std::string browserPageKey(const std::vector<IndexedItem>& crumbs,
                           const std::optional<std::vector<BrowseRow>>& searchResults);

// "3 matches in the index", "1 match in the index".
std::string matchSummary(std::size_t count);

// The empty-list text, or none when rows are listed.
std::optional<std::string> browserEmptyText(std::size_t listed, bool loading);

// The symbol of a row's kind.
std::string itemSymbol(ItemKind kind);

// The KIND cell of a row: the risk badge and the category's title. An item no rule covers
// shows no risk, since its "high" only keeps it from ever being offered, and says what it is
// instead: the home folder, the area the fallback named ("System data"), or its kind.
struct BrowserKindCell {
    std::optional<RiskLevel> risk;
    std::string text;

    friend bool operator==(const BrowserKindCell&, const BrowserKindCell&) = default;
};
BrowserKindCell browserKindCell(const BrowseRow& row, std::string_view home);

// The flag badges of a row, in order.
enum class BadgeTone { warn, info, tertiary };
struct FlagBadge {
    std::string text;
    BadgeTone tone = BadgeTone::tertiary;

    friend bool operator==(const FlagBadge&, const FlagBadge&) = default;
};
std::vector<FlagBadge> flagBadges(ItemFlags flags);

// The FILES cell: the grouped file count for a folder-like row, empty for any other.
std::string fileCountCell(const IndexedItem& item);

// What a click on a row does.
enum class RowClick { nothing, browse, details };
RowClick rowClick(ItemKind kind, bool doubleClick);

} // namespace orvane
