/*
 * Decides whether a row may be archived, compressed or deleted, and supplies the texts shown for
 * those actions. Each refusal function returns the first reason that applies, or nullopt when it
 * has no objection, so the order of its tests decides which message the user sees. Archiving and
 * compressing start from the same common checks, while deletion has its own shorter list. The busy
 * functions read sets of paths passed in by the caller; nothing is stored here.
 */
#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"

#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"

#include <algorithm>

namespace orvane {

// A cloud-only item that is also protected reports the cloud reason, since that test comes first.
std::optional<std::string> commonRefusal(const BrowseRow& row) {
    const auto& item = row.item;
    if (item.kind == ItemKind::symlink || item.kind == ItemKind::other) {
        return ItemActionText::onlyFilesAndFolders;
    }
    if (item.flags.contains(ItemFlags::dataless)) {
        return ItemActionText::onlyInCloud;
    }
    if (item.flags.contains(ItemFlags::mountPoint)) {
        return ItemActionText::mountPoint;
    }
    if (row.classification.risk == RiskLevel::protected_) {
        return ItemActionText::protectedItem;
    }
    return std::nullopt;
}

std::optional<std::string> archiveRefusal(const BrowseRow& row, const SafetyPolicy& policy) {
    if (auto refusal = commonRefusal(row)) {
        return refusal;
    }
    if (row.item.logicalSize == 0) {
        return ItemActionText::empty;
    }
    return ZrkArchive::refusal(row.item.path, policy.home(), policy.refusalMessages());
}

// Reasons specific to the item or its volume come first, so the general "does not shrink" text
// appears only when nothing else applies.
std::optional<std::string> compressRefusal(const BrowseRow& row, const SafetyPolicy& policy,
                                           bool offers,
                                           const std::optional<std::string>& volumeRefusal) {
    if (auto refusal = commonRefusal(row)) {
        return refusal;
    }
    if (const auto refusal = policy.pathRefusal(row.item.path)) {
        return refusal->message;
    }
    if (row.item.logicalSize == 0) {
        return ItemActionText::empty;
    }
    // Allocation below 80% of the logical size counts as already compressed, whatever made it
    // small. With 100 bytes logical, 70 allocated is refused (80 > 70) and 90 passes this test.
    if (static_cast<double>(row.item.logicalSize) * 0.8 >
        static_cast<double>(row.item.allocatedSize)) {
        return ItemActionText::compressedAlready;
    }
    if (auto refusal = InPlaceCompression::refusal(row.item.path, policy.home())) {
        return refusal;
    }
    if (volumeRefusal) {
        return volumeRefusal;
    }
    if (!offers) {
        return ItemActionText::doesNotShrink;
    }
    return std::nullopt;
}

// Kind and cloud state are not tested here, so a symbolic link or cloud-only item that archiving
// refuses can still be deleted.
std::optional<std::string> deleteRefusal(const BrowseRow& row, const SafetyPolicy& policy) {
    if (row.classification.risk == RiskLevel::protected_) {
        return ItemActionText::protectedItem;
    }
    if (row.item.flags.contains(ItemFlags::mountPoint)) {
        return ItemActionText::mountPoint;
    }
    if (const auto refusal = policy.pathRefusal(row.item.path)) {
        return refusal->message;
    }
    return std::nullopt;
}

// True exactly when deleteRefusal returns nullopt. The three conditions are repeated here, so a
// change to one function must be made in the other.
bool canDelete(const BrowseRow& row, const SafetyPolicy& policy) {
    return row.classification.risk != RiskLevel::protected_ &&
           !row.item.flags.contains(ItemFlags::mountPoint) &&
           !policy.pathRefusal(row.item.path).has_value();
}

bool isBusy(const std::string& path, const std::set<std::string>& removingPaths,
            const ArchiveState& archive, const CompressState& compress) {
    return removingPaths.contains(path) || compress.busy.contains(path) ||
           archive.busy.contains(path);
}

// Returns a label exactly when isBusy is true for the same sets. A path in several sets takes the
// archive label first, then the removal one.
std::optional<std::string> busyLabel(const std::string& path, const std::string& name,
                                     const std::set<std::string>& removingPaths,
                                     const ArchiveState& archive, const CompressState& compress,
                                     bool queued) {
    if (archive.busy.contains(path)) {
        // Of the paths busy with archiving, one whose name differs from the current name reads as
        // waiting.
        return archive.current == name ? ItemActionText::archiving : ItemActionText::waiting;
    }
    if (removingPaths.contains(path)) {
        return queued ? ItemActionText::waiting : ItemActionText::moving;
    }
    if (compress.busy.contains(path)) {
        return ItemActionText::compressing;
    }
    return std::nullopt;
}

std::string deleteMessage(const BrowseRow& row, const std::string& home) {
    const auto& classification = row.classification;
    const std::string what = classification.title.empty()
                                 ? std::string(title(classification.category))
                                 : classification.title;
    // A negative allocated size is shown as zero bytes.
    return Format::bytes(std::max<std::int64_t>(row.item.allocatedSize, 0)) + ", " + what + "\n" +
           tildePath(row.item.path, home) + "\n\n" + ItemActionText::deleteFooter;
}

std::string deleteTitle(const std::string& name) {
    return "Delete “" + name + "”?";
}

} // namespace orvane
