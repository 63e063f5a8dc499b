/*
 * Decides the words of a category row without touching any widget or model: its detail text, its
 * busy label and its three refusals, where no value means not busy or allowed.
 */
#include "OrvaneApp/Views/Disk/ItemLineRules.hpp"

#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

namespace orvane {

// A subtitle "Cache" and the date "3 May" give "Cache · changed 3 May"; without a subtitle only
// "changed 3 May" remains.
std::string itemLineDetail(const std::optional<std::string>& subtitle, const std::string& changed) {
    const std::string date = "changed " + changed;
    return subtitle ? *subtitle + " · " + date : date;
}

std::optional<std::string> itemLineBusyLabel(const std::string& path, bool busy,
                                             const ArchiveState& archive,
                                             const CompressState& compress, bool queued) {
    const bool archiving = archive.busy.contains(path);
    if (!busy && !archiving) {
        return std::nullopt;
    }
    // Archiving is tested first and so wins over the other jobs. The job's current entry is
    // compared with the last path component, and any other held path is waiting.
    if (archiving) {
        return archive.current == PathUtil::lastComponent(path) ? ItemActionText::archiving
                                                                : ItemActionText::waiting;
    }
    if (compress.busy.contains(path)) {
        return ItemActionText::compressing;
    }
    // Busy with neither archiving nor compressing is taken as a removal, either queued or under
    // way.
    return queued ? ItemActionText::waiting : ItemActionText::moving;
}

ItemLineRefusals itemLineRefusals(bool canDelete, bool canCompress,
                                  const std::optional<std::string>& blockedBecause,
                                  const std::function<std::optional<std::string>()>& archiveRefusal,
                                  const std::optional<std::string>& compressRefusal) {
    // An item that cannot be deleted is refused all three actions for one reason, and the archive
    // check is not called.
    if (!canDelete) {
        const std::string reason = blockedBecause.value_or(ItemActionText::protectedItem);
        return {reason, reason, reason};
    }
    // The volume's refusal takes precedence over canCompress, even when that is true.
    if (compressRefusal) {
        return {archiveRefusal(), compressRefusal, std::nullopt};
    }
    return {archiveRefusal(),
            canCompress ? std::nullopt : std::optional<std::string>(ItemActionText::doesNotShrink),
            std::nullopt};
}

} // namespace orvane
