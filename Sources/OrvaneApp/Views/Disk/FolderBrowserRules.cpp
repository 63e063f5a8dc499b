/*
 * Turns browse rows into what the folder browser displays, through free functions that keep no
 * state between calls. The main path starts at listedRows, whose output is the list that
 * browserTiles turns into tiles and rowForTile searches to get back from a tile to its row. The
 * remaining functions each settle one detail: a tint, a cell, a badge, a page key or the effect of
 * a click. Results are returned as copies, so the caller's rows are left unchanged.
 */
#include "OrvaneApp/Views/Disk/FolderBrowserRules.hpp"

#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"

#include <map>

namespace orvane {

// The category is tested before the risk, so an item of unknown category with high risk is tinted
// unclassified, not keep.
BrowserTint browserTint(const Classification& classification) {
    if (classification.category == DataCategory::unknown) {
        return BrowserTint::unclassified;
    }
    switch (classification.risk) {
    case RiskLevel::safe:
    case RiskLevel::low:
        return BrowserTint::rebuildable;
    case RiskLevel::medium:
        return BrowserTint::review;
    case RiskLevel::high:
    case RiskLevel::protected_:
        return BrowserTint::keep;
    }
    // Reached only by a value outside the enumerators, which gets the most cautious tint.
    return BrowserTint::keep;
}

std::string browserTintLabel(BrowserTint tint) {
    switch (tint) {
    case BrowserTint::rebuildable:
        return "Rebuildable";
    case BrowserTint::review:
        return "Review";
    case BrowserTint::keep:
        return "Keep / protected";
    case BrowserTint::unclassified:
        return "Unclassified";
    }
    return "Unclassified";
}

// Tiles, the file count cell and the click rule share this test, so adding a kind here changes all
// three.
bool isFolderLike(ItemKind kind) {
    return kind == ItemKind::directory || kind == ItemKind::package;
}

// Works in two passes, because a name is known to be shared only once the kept rows have been
// counted. Removed rows are skipped before counting: if one of two roots called "tmp" is removed,
// the count is 1 and the other keeps its short name. A row without a parentID counts as a root, in
// search results too.
std::vector<BrowseRow> listedRows(const std::vector<BrowseRow>& rows,
                                  const std::optional<std::vector<BrowseRow>>& searchResults,
                                  const std::function<bool(const std::string&)>& isRemoved) {
    const auto& source = searchResults ? *searchResults : rows;
    std::vector<BrowseRow> listed;
    listed.reserve(source.size());
    std::map<std::string, int> rootNames;
    for (const auto& row : source) {
        if (!isRemoved(row.item.path)) {
            listed.push_back(row);
            if (!row.item.parentID) {
                ++rootNames[row.item.name];
            }
        }
    }
    // The counts are keyed by the original names, so each row is looked up before its own name is
    // replaced.
    for (auto& row : listed) {
        if (!row.item.parentID && rootNames[row.item.name] >= 2) {
            row.item.name = row.item.path;
        }
    }
    return listed;
}

std::vector<BrowserTile> browserTiles(const std::vector<BrowseRow>& listed) {
    std::vector<BrowserTile> tiles;
    // The cap applies to the rows examined, before empty ones are dropped: with 100 rows and 5
    // empty ones among the first 60, 55 tiles result.
    const std::size_t count = std::min(listed.size(), FolderBrowserText::maxTiles);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& row = listed[i];
        if (row.item.allocatedSize < 1) {
            continue;
        }
        tiles.push_back({std::to_string(row.item.id), row.item.name, row.item.allocatedSize,
                         browserTint(row.classification), isFolderLike(row.item.kind)});
    }
    return tiles;
}

// Ids are compared as the decimal text browserTiles wrote. An id that is no longer listed gives no
// row, so callers must handle that case.
std::optional<BrowseRow> rowForTile(const std::vector<BrowseRow>& listed, const std::string& id) {
    for (const auto& row : listed) {
        if (std::to_string(row.item.id) == id) {
            return row;
        }
    }
    return std::nullopt;
}

bool browserShowsTreemap(bool mapTicked, bool searching, std::size_t listed) {
    return mapTicked && !searching && listed >= 2;
}

// Folder 42 without a search gives "42|-1", and a search without results at the roots gives
// "-1|0". Using -1 for no search keeps it apart from a search that found nothing.
std::string browserPageKey(const std::vector<IndexedItem>& crumbs,
                           const std::optional<std::vector<BrowseRow>>& searchResults) {
    const std::int64_t folder = crumbs.empty() ? -1 : crumbs.back().id;
    const std::int64_t found =
        searchResults ? static_cast<std::int64_t>(searchResults->size()) : -1;
    return std::to_string(folder) + "|" + std::to_string(found);
}

std::string matchSummary(std::size_t count) {
    return std::to_string(count) + " match" + (count == 1 ? "" : "es") + " in the index";
}

// Listed rows suppress the text even while loading is still true.
std::optional<std::string> browserEmptyText(std::size_t listed, bool loading) {
    if (listed > 0) {
        return std::nullopt;
    }
    return loading ? FolderBrowserText::loading : FolderBrowserText::nothingIndexed;
}

std::string itemSymbol(ItemKind kind) {
    switch (kind) {
    case ItemKind::file:
        return "doc";
    case ItemKind::directory:
    case ItemKind::other:
        return "folder";
    case ItemKind::symlink:
        return "arrow.triangle.turn.up.right.diamond";
    case ItemKind::package:
        return "shippingbox";
    }
    return "folder";
}

// The first description that applies wins. Only a known category carries a risk, and the home
// folder is tested before the classification's title so that a title cannot replace its label.
BrowserKindCell browserKindCell(const BrowseRow& row, std::string_view home) {
    const Classification& classification = row.classification;
    if (classification.category != DataCategory::unknown) {
        return {classification.risk, std::string(title(classification.category))};
    }
    if (row.item.path == home) {
        return {std::nullopt, "Home folder"};
    }
    // A title equal to that of the unknown category says nothing about the item, so the kind is
    // shown instead.
    if (!classification.title.empty() && classification.title != title(DataCategory::unknown)) {
        return {std::nullopt, classification.title};
    }
    switch (row.item.kind) {
    case ItemKind::file:
        return {std::nullopt, "File"};
    case ItemKind::directory:
        return {std::nullopt, "Folder"};
    case ItemKind::symlink:
        return {std::nullopt, "Symbolic link"};
    case ItemKind::package:
        return {std::nullopt, "Package"};
    case ItemKind::other:
        break;
    }
    return {std::nullopt, "Other item"};
}

// The flags are tested independently, so one row can carry several badges; the order of the tests
// is the order of display.
std::vector<FlagBadge> flagBadges(ItemFlags flags) {
    std::vector<FlagBadge> badges;
    if (flags.contains(ItemFlags::denied)) {
        badges.push_back({"unreadable", BadgeTone::warn});
    }
    if (flags.contains(ItemFlags::incomplete)) {
        badges.push_back({"partly unreadable", BadgeTone::warn});
    }
    if (flags.contains(ItemFlags::dataless)) {
        badges.push_back({"in the cloud", BadgeTone::info});
    }
    if (flags.contains(ItemFlags::hardLinked)) {
        badges.push_back({"hard link", BadgeTone::tertiary});
    }
    if (flags.contains(ItemFlags::mountPoint)) {
        badges.push_back({"other volume", BadgeTone::tertiary});
    }
    return badges;
}

std::string fileCountCell(const IndexedItem& item) {
    if (!isFolderLike(item.kind)) {
        return {};
    }
    return groupedNumber(item.fileCount);
}

// For folder-like items the doubleClick value makes no difference; other items need a double click
// to open their details.
RowClick rowClick(ItemKind kind, bool doubleClick) {
    if (isFolderLike(kind)) {
        return RowClick::browse;
    }
    return doubleClick ? RowClick::details : RowClick::nothing;
}

} // namespace orvane
