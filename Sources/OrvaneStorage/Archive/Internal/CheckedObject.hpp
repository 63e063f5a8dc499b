#pragma once

#include "OrvaneStorage/Archive/Internal/ExtentMap.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <time.h>

namespace orvane::ZrkArchive {

// One object of an item as the check of its archive found it on disk, so that the removal
// that follows takes exactly that object and nothing written since.
struct CheckedObject {
    dev_t device = 0;
    ino_t inode = 0;
    // The S_IFMT bits.
    mode_t type = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
    // Of a file: the digest of its data as the archive holds it, and where a file with holes
    // keeps that data.
    std::optional<std::array<std::uint8_t, 32>> digest;
    std::optional<archive_detail::ExtentMap> extents;

    static CheckedObject of(const struct stat& status) {
        CheckedObject object;
        object.device = status.st_dev;
        object.inode = status.st_ino;
        object.type = status.st_mode & S_IFMT;
        object.size = status.st_size;
        object.modified = status.st_mtim;
        object.changed = status.st_ctim;
        return object;
    }
};

// By the entry's path in the manifest.
using CheckedObjects = std::map<std::string, CheckedObject>;

// Told the count of each piece of data read.
using BytesRead = std::function<void(std::uint64_t count)>;

// The digest of the open file's data as an archive holds it for `object`: all its bytes, or
// for a file with holes those at its extents (none when data lies anywhere else). None when
// the file cannot be read.
std::optional<std::array<std::uint8_t, 32>> digestOnDisk(int fd, const CheckedObject& object,
                                                         const BytesRead& onRead = {});

} // namespace orvane::ZrkArchive
