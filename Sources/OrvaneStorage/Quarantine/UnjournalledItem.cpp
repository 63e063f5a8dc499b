/*
 * Walks the quarantine folder two levels deep, batch folders and then their entries, and reports
 * the entries whose key the journal does not know. Details come from an entry's origin note where
 * one can be read, and otherwise from the names and a measurement on disk. A caller lists first
 * and then uses `take` to pick items by key from that list, while `restoreName` gives the name to
 * put an item back under.
 */
#include "OrvaneStorage/Quarantine/UnjournalledItem.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Quarantine/FreeableBytes.hpp"
#include "OrvaneStorage/Quarantine/OriginNote.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// The names of a folder opened as `fd`; none when it cannot be listed.
std::vector<std::string> namesIn(int fd) {
    return platform::SystemFiles::entries(fd).value_or(std::vector<std::string>());
}

// "2026-12-12T192720Z-9F3C1A" made at 2026-12-12T19:27:20Z.
std::optional<Date> batchTime(const std::string& batchID) {
    // Positions in "2026-12-12T192720Z": the date fills 0 to 9, "T" is at 10, the six time digits
    // at 11 to 16 and "Z" at 17, hence at least 18 characters. Whatever follows the "Z" is
    // ignored.
    if (batchID.size() < 18 || batchID[10] != 'T' || batchID[17] != 'Z') {
        return std::nullopt;
    }
    const std::string time = batchID.substr(11, 6);
    if (!std::all_of(time.begin(), time.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return std::nullopt;
    }
    // The batch id has no colons in its time, so they are put in for the parser: "192720" becomes
    // "19:27:20".
    return Date::fromISO8601(batchID.substr(0, 10) + "T" + time.substr(0, 2) + ":" +
                             time.substr(2, 2) + ":" + time.substr(4, 2) + "Z");
}

} // namespace

std::string UnjournalledItem::restoreName() const {
    if (originalPath) {
        return PathUtil::lastComponent(*originalPath);
    }
    // Only digits before the first dash count as a row number, with something required on both
    // sides: "12-notes.txt" gives "notes.txt", while "my-notes.txt", "-notes.txt" and "12-" are
    // kept whole.
    const std::size_t dash = storedName.find('-');
    const bool numbered =
        dash != std::string::npos && dash > 0 && dash + 1 < storedName.size() &&
        std::all_of(storedName.begin(), storedName.begin() + static_cast<std::ptrdiff_t>(dash),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    return numbered ? storedName.substr(dash + 1) : storedName;
}

const UnjournalledItem* UnjournalledItem::take(const std::vector<UnjournalledItem>& listed,
                                               const std::string& key,
                                               std::set<std::string>& taken) {
    const auto found =
        std::find_if(listed.begin(), listed.end(),
                     [&key](const UnjournalledItem& item) { return item.key() == key; });
    // The key is inserted only once the item is found, so an unknown key never enters `taken`. The
    // pointer refers into `listed` and is valid only while that vector lives unchanged.
    return found != listed.end() && taken.insert(key).second ? &*found : nullptr;
}

std::vector<UnjournalledItem>
UnjournalledItem::list(const std::filesystem::path& quarantineFolder,
                       const std::set<std::string>& journalledEntries) {
    std::vector<UnjournalledItem> found;
    const platform::FileDescriptor quarantine(
        ::open(quarantineFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!quarantine) {
        return found;
    }
    std::vector<std::string> batches = namesIn(quarantine.get());
    // Batch ids begin with their time, so the newest sort last.
    std::reverse(batches.begin(), batches.end());
    for (const std::string& batchID : batches) {
        // Opened relative to the quarantine's descriptor, so swapping the quarantine's path
        // meanwhile cannot redirect it. A stray file or a link among the batches fails to open and
        // is skipped.
        const platform::FileDescriptor batch(::openat(
            quarantine.get(), batchID.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!batch) {
            continue;
        }
        for (const std::string& name : namesIn(batch.get())) {
            // The tool's own files in a batch folder are never items.
            if (OriginNote::isNote(name) || name.starts_with(".kestrin-") ||
                journalledEntries.contains(batchID + "/" + name)) {
                continue;
            }
            // An entry that vanished since the listing is skipped; a link is described as itself,
            // so one that points to a folder is no directory here.
            struct stat status {};
            if (::fstatat(batch.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            UnjournalledItem item;
            item.batchID = batchID;
            item.storedName = name;
            item.isDirectory = S_ISDIR(status.st_mode);
            item.quarantinedAt = batchTime(batchID);
            // The note wins because it also knows the original place and title. Without one the
            // size is measured, and if that fails too it stays 0, so 0 can also mean unknown.
            if (const auto note = OriginNote::read(batch.get(), name)) {
                item.originalPath = note->originalPath;
                item.allocatedSize = note->allocatedSize;
                item.title = note->title;
            } else if (const auto measured = freeableBytes(batch.get(), name)) {
                item.allocatedSize = measured->freed;
            }
            found.push_back(std::move(item));
        }
    }
    return found;
}

} // namespace orvane
