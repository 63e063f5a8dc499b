/*
 * Holds the decisions and wording of the category sheet as functions without state: each answer
 * follows from the arguments alone. Filters turn the candidates or children passed in into a new
 * list in the same order. The visible candidates then feed the bulk rules (deletableItems,
 * compressAllPaths) and the header's count and size. isRebuildable is the shared switch behind
 * both the subtitle's promise and the choice between removing at once and asking first, so a
 * change to it alters what users are told and what they are asked.
 */
#include "OrvaneApp/Views/Disk/CategorySheetRules.hpp"

#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"

#include <algorithm>

namespace orvane {

// A category not listed falls to false, the cautious side: its removals ask first and the subtitle
// warns about the user's own data. Adding a category here lets its low-risk children go without a
// confirmation.
bool isRebuildable(DataCategory category) {
    switch (category) {
    case DataCategory::cache:
    case DataCategory::log:
    case DataCategory::buildArtifact:
    case DataCategory::packageCache:
    case DataCategory::downloadedModel:
    case DataCategory::simulator:
    case DataCategory::containerImage:
    case DataCategory::temporary:
    case DataCategory::trash:
    case DataCategory::installer:
        return true;
    default:
        return false;
    }
}

// Separate from isRebuildable and not its opposite: logs are in both lists, while credentials,
// preferences and system data are in neither. An unlisted category gets false, so a new one has to
// be added here on purpose.
bool isCompressible(DataCategory category) {
    switch (category) {
    case DataCategory::log:
    case DataCategory::backup:
    case DataCategory::appState:
    case DataCategory::userDocument:
    case DataCategory::media:
    case DataCategory::repository:
    case DataCategory::database:
    case DataCategory::conversationHistory:
    case DataCategory::agentState:
    case DataCategory::projectState:
    case DataCategory::unknown:
        return true;
    default:
        return false;
    }
}

// isGone is asked before matches, so the search test runs only on candidates still in place. The
// result holds copies and stays usable when the source list is replaced.
std::vector<CleanupProposal>
visibleCategoryItems(const std::vector<CleanupProposal>& items,
                     const std::function<bool(const CleanupProposal&)>& isGone,
                     const std::function<bool(const CleanupProposal&)>& matches) {
    std::vector<CleanupProposal> visible;
    for (const auto& item : items) {
        if (!isGone(item) && matches(item)) {
            visible.push_back(item);
        }
    }
    return visible;
}

// Leaves out the same items for which blockedBecause gives a reason. Keep the two conditions in
// step, or a bulk removal would take an item whose own removal is blocked.
std::vector<CleanupProposal> deletableItems(const std::vector<CleanupProposal>& visible) {
    std::vector<CleanupProposal> deletable;
    for (const auto& item : visible) {
        if (item.classification.risk != RiskLevel::protected_ && !item.inUse()) {
            deletable.push_back(item);
        }
    }
    return deletable;
}

// Risk and use are tested here as well as through offers, so a callback that answers true for a
// protected item still cannot get it into the list. offers is called only for items that pass both
// tests.
std::vector<std::string> compressAllPaths(const std::vector<CleanupProposal>& visible,
                                          const std::function<bool(const std::string&)>& offers) {
    std::vector<std::string> paths;
    for (const auto& item : visible) {
        if (item.classification.risk != RiskLevel::protected_ && !item.inUse() &&
            offers(item.path)) {
            paths.push_back(item.path);
        }
    }
    return paths;
}

// A child must pass three tests: its exact path is not in compressed, it is not removed, and it
// matches the search. The cheap set lookup comes first and spares the two callbacks.
std::vector<ItemSummary> visibleChildren(const std::vector<ItemSummary>& children,
                                         const std::set<std::string>& compressed,
                                         const std::function<bool(const std::string&)>& isRemoved,
                                         const std::function<bool(const ItemSummary&)>& matches) {
    std::vector<ItemSummary> visible;
    for (const auto& child : children) {
        if (!compressed.contains(child.path) && !isRemoved(child.path) && matches(child)) {
            visible.push_back(child);
        }
    }
    return visible;
}

// The floor applies to the sum, not to each item: sizes 10 and -3 give 7, while 5 and -8 give 0.
// An empty list gives 0.
std::int64_t allocatedTotal(const std::vector<CleanupProposal>& items) {
    std::int64_t total = 0;
    for (const auto& item : items) {
        total += item.size.allocated;
    }
    return std::max<std::int64_t>(total, 0);
}

// Size and count come from the same list, which may include protected and in-use items, so the
// header can name more than deletableItems would take. Only a count of 1 is singular; an empty
// list reads "0 places".
std::string categorySubtitle(const std::vector<CleanupProposal>& visible, DataCategory category) {
    const std::size_t count = visible.size();
    return Format::bytes(allocatedTotal(visible)) + " in " + std::to_string(count) + " place" +
           (count == 1 ? "" : "s") +
           (isRebuildable(category) ? " · rebuilt or downloaded again when needed"
                                    : " · may hold your own data, so every removal asks first");
}

std::string searchPrompt(bool inFolder, DataCategory category) {
    return inFolder ? CategorySheetText::searchInFolder
                    : CategorySheetText::searchIn + std::string(title(category));
}

// The count shows only while searching, when the button covers just the matches; otherwise
// deletable is ignored.
std::string deleteAllLabel(std::size_t deletable, bool searching) {
    return searching ? "Delete these " + std::to_string(deletable) + "…"
                     : CategorySheetText::deleteAll;
}

// Worded to fit inside confirmTitle: 3 cached items read "Move 3 items of Caches to the
// quarantine?", and a single one reads "1 item of Caches".
std::string deleteAllObject(std::size_t deletable, DataCategory category) {
    return std::to_string(deletable) + " item" + (deletable == 1 ? "" : "s") + " of " +
           std::string(title(category));
}

std::string collectingTitle(DataCategory category) {
    return "Collecting " + lowercased(title(category));
}

std::string openingTitle(const std::string& folder) {
    return "Opening " + PathUtil::lastComponent(folder);
}

std::string nothingMatchesTitle(const std::string& query) {
    return query.empty() ? CategorySheetText::nothingLeft : "Nothing matches “" + query + "”";
}

std::optional<std::string> blockedBecause(const CleanupProposal& proposal) {
    if (proposal.inUse()) {
        return "In use by " + joined(proposal.inUseBy, ", ", 2) + "; quit it to remove this";
    }
    if (proposal.classification.risk == RiskLevel::protected_) {
        return CategorySheetText::protectedItem;
    }
    return std::nullopt;
}

// All three conditions must hold. A pre-selectable candidate in a category that is not
// rebuildable, such as documents, still asks.
bool proposalDeletesAtOnce(const CleanupProposal& proposal, DataCategory category) {
    return isRebuildable(category) && proposal.autoSelectable &&
           !proposal.requiresIndividualConfirmation;
}

// Judged by the child's own category, not that of the sheet it was opened from: a document found
// inside a cache folder still asks first.
bool childDeletesAtOnce(const ItemSummary& child) {
    return isRebuildable(child.category) &&
           (child.risk == RiskLevel::safe || child.risk == RiskLevel::low);
}

// Counts of 0 and 1 give no subtitle, which is why the text needs no singular form.
std::optional<std::string> childSubtitle(const ItemSummary& child) {
    if (child.fileCount < 2) {
        return std::nullopt;
    }
    return groupedNumber(child.fileCount) + " files";
}

std::string confirmTitle(const std::string& object) {
    return "Move " + object + " to the quarantine?";
}

// Clamped here too, since bytes may come from a single item and not from allocatedTotal; a
// negative size is shown as zero.
std::string confirmButton(std::int64_t bytes) {
    return "Move to the quarantine (" + Format::bytes(std::max<std::int64_t>(bytes, 0)) + ")";
}

} // namespace orvane
