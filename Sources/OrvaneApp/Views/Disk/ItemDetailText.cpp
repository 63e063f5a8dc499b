/*
 * Puts an indexed item and its classification into words for the detail sheet: a title, a phrase
 * for the cost of losing the item, and an ordered list of key and value rows. The functions keep
 * no state, and the caller supplies the date format.
 */
#include "OrvaneApp/Views/Disk/ItemDetailText.hpp"

#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneApp/Views/Disk/FolderBrowserRules.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane {

std::string regenerationText(RegenerationCost cost) {
    switch (cost) {
    case RegenerationCost::none:
        return "recreated automatically";
    case RegenerationCost::rebuild:
        return "has to be rebuilt (CPU time)";
    case RegenerationCost::redownload:
        return "has to be downloaded again";
    case RegenerationCost::manual:
        return "you would have to redo the work";
    case RegenerationCost::impossible:
        return "gone for good";
    }
    // Reached only by a value outside the listed ones. It gets the gravest answer, so an unknown
    // cost never reads as harmless.
    return "gone for good";
}

std::string itemTitle(const Classification& classification) {
    return classification.title.empty() ? std::string(title(classification.category))
                                        : classification.title;
}

std::vector<std::pair<std::string, std::string>>
itemDetailRows(const BrowseRow& row, const std::function<std::string(Date)>& date) {
    const auto& item = row.item;
    // A negative size is shown as zero: -4096 is formatted as 0.
    const auto bytes = [](std::int64_t value) {
        return Format::bytes(std::max<std::int64_t>(value, 0));
    };
    std::vector<std::pair<std::string, std::string>> rows{{"On disk", bytes(item.allocatedSize)},
                                                          {"File size", bytes(item.logicalSize)}};
    // The test is whether the figure is known, not whether it is zero: a private size of 0 still
    // gets its row, an absent one gets none.
    if (item.privateSize) {
        rows.emplace_back("Not shared with clones", bytes(*item.privateSize));
    }
    // A file count is given just for folder-like kinds; for others the row is left out, not shown
    // as zero.
    if (isFolderLike(item.kind)) {
        rows.emplace_back("Files inside", groupedNumber(item.fileCount));
    }
    rows.emplace_back("Modified", date(item.modified));
    rows.emplace_back("Scanned", date(item.scannedAt));
    rows.emplace_back("If removed", regenerationText(row.classification.regeneration));
    rows.emplace_back("Classification confidence",
                      std::string(rawValue(row.classification.confidence)));
    if (row.classification.ownerName) {
        rows.emplace_back("Belongs to", *row.classification.ownerName);
    }
    return rows;
}

} // namespace orvane
