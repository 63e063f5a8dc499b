/*
 * Separates a folder that is gone from one that merely fails to open, and climbs the index's
 * parent ids to the topmost folder gone.
 */
#include "OrvaneStorage/Scanner/Internal/IndexedFolderOpening.hpp"

#include "OrvaneStorage/StorageError.hpp"

namespace orvane {

std::optional<platform::FileDescriptor> openIndexedFolder(const SafeFS& fs,
                                                          const std::string& path) {
    try {
        return fs.openDirectory(path);
    } catch (const SafeFS::Failure& failure) {
        if (SafeFS::meansGone(failure.code())) {
            return std::nullopt;
        }
        throw StorageError::cannotOpen(path, failure.code());
    }
}

std::string outermostGoneFolder(const SafeFS& fs, const StorageIndex& index,
                                const IndexedItem& folder) {
    std::string gone = folder.path;
    std::optional<std::int64_t> parentID = folder.parentID;
    while (parentID) {
        const std::optional<IndexedItem> parent = index.item(*parentID);
        if (!parent || !isContainer(parent->kind)) {
            break;
        }
        try {
            // Only whether it opens matters; the descriptor is closed at once.
            if (openIndexedFolder(fs, parent->path)) {
                break;
            }
        } catch (const StorageError&) {
            break;
        }
        // Moves up only after the parent proved gone: for /a/b/c with /a/b missing and /a present,
        // the answer is /a/b.
        gone = parent->path;
        parentID = parent->parentID;
    }
    return gone;
}

} // namespace orvane
