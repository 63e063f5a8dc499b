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

} // namespace orvane
