/*
 * Splits the failures of a folder open in two: error numbers that mean the folder is gone give an
 * empty result, the others a thrown StorageError.
 */
#include "OrvaneStorage/Scanner/IndexedFolderOpening.hpp"

#include "OrvaneStorage/StorageError.hpp"

#include <cerrno>

namespace orvane {

bool meansFolderIsGone(int errorNumber) {
    return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == ELOOP;
}

std::optional<platform::FileDescriptor> openIndexedFolder(const SafeFS& fs,
                                                          const std::string& path) {
    try {
        return fs.openDirectory(path);
    } catch (const SafeFS::Failure& failure) {
        // EACCES, for example, fails this test and is thrown with its number.
        if (meansFolderIsGone(failure.code())) {
            return std::nullopt;
        }
        throw StorageError::cannotOpen(path, failure.code());
    }
}

} // namespace orvane
