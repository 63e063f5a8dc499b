/*
 * Sets and clears the btrfs compression mark of an open file and measures what its data takes up
 * on disk. Marking goes through the extended attribute, clearing through the inode flags, which
 * are read, changed and written back whole. Those calls return an error number, while
 * storedBytes() returns an empty optional on failure. It walks the file's extent items in batches,
 * resuming each search just past the last offset seen.
 */
#include "Platform/TransparentCompression.hpp"

#include <cerrno>
#include <cstring>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/fs.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace orvane::platform::TransparentCompression {

namespace {

constexpr const char* propertyName = "btrfs.compression";

// Little-endian fields of an extent item (the file system's on-disk order).
std::uint64_t u64At(const char* bytes) {
    // Copied rather than cast, since the packed fields may lie at unaligned addresses.
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return le64toh(value);
}

} // namespace

int markForCompression(int fd) {
    if (::fsetxattr(fd, propertyName, algorithm, std::strlen(algorithm), 0) != 0) {
        return errno;
    }
    return 0;
}

int clearCompressionMark(int fd) {
    int flags = 0;
    if (const int error = readRawFlags(fd, flags); error != 0) {
        // These errors mean that the file system has no such flags, so there is no mark to remove
        // and that counts as success.
        return error == ENOTTY || error == ENOTSUP || error == EINVAL ? 0 : error;
    }
    if ((flags & FS_COMPR_FL) == 0) {
        return 0;
    }
    // Setting replaces the whole set of flags, so the others are passed back as read.
    return writeRawFlags(fd, flags & ~FS_COMPR_FL);
}

int readRawFlags(int fd, int& flags) {
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? 0 : errno;
}

int writeRawFlags(int fd, int flags) {
    return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
}

int compressedRawFlag() {
    return FS_COMPR_FL;
}

std::optional<std::int64_t> storedBytes(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    btrfs_ioctl_search_args search{};
    btrfs_ioctl_search_key& key = search.key;
    key.tree_id = 0; // the subvolume that holds the file
    // Equal minimum and maximum pin the search to this inode's extent items, leaving only the
    // offset to advance.
    key.min_objectid = key.max_objectid = status.st_ino;
    key.min_type = key.max_type = BTRFS_EXTENT_DATA_KEY;
    key.min_offset = 0;
    key.max_offset = UINT64_MAX;
    key.min_transid = 0;
    key.max_transid = UINT64_MAX;

    std::int64_t total = 0;
    std::set<std::uint64_t> seenExtents; // a reflinked or split extent is stored once
    // Offsets of the fields of struct btrfs_file_extent_item (packed).
    constexpr std::size_t typeAt = 20;
    constexpr std::size_t inlineDataAt = 21;
    constexpr std::size_t diskStartAt = 21;
    constexpr std::size_t diskLengthAt = 29;
    for (;;) {
        // The field works both ways: the most items wanted going in, the number found coming out.
        // It has to be reset before every search.
        key.nr_items = 4096;
        if (::ioctl(fd, BTRFS_IOC_TREE_SEARCH, &search) != 0) {
            return std::nullopt;
        }
        if (key.nr_items == 0) {
            return total;
        }
        std::size_t at = 0;
        std::uint64_t lastOffset = 0;
        for (std::uint32_t item = 0; item < key.nr_items; ++item) {
            if (at + sizeof(btrfs_ioctl_search_header) > sizeof search.buf) {
                return std::nullopt;
            }
            btrfs_ioctl_search_header header{};
            std::memcpy(&header, search.buf + at, sizeof header);
            at += sizeof header;
            // The item's data must lie wholly inside the buffer before anything reads it.
            if (at + header.len > sizeof search.buf) {
                return std::nullopt;
            }
            const char* data = search.buf + at;
            at += header.len;
            lastOffset = header.offset;
            if (header.objectid != status.st_ino || header.type != BTRFS_EXTENT_DATA_KEY ||
                header.len < inlineDataAt) {
                continue;
            }
            const auto type = static_cast<std::uint8_t>(data[typeAt]);
            if (type == BTRFS_FILE_EXTENT_INLINE) {
                // Inline data follows the 21 leading bytes, so an item of 121 bytes adds 100.
                total += static_cast<std::int64_t>(header.len - inlineDataAt);
                continue;
            }
            // Reading the disk length needs 29 + 8 = 37 bytes.
            if (header.len < diskLengthAt + 8) {
                continue;
            }
            const std::uint64_t diskStart = u64At(data + diskStartAt);
            if (diskStart == 0 || !seenExtents.insert(diskStart).second) {
                continue; // a hole, or an extent already counted
            }
            // The whole extent's length on disk, even if the file refers to only a part of it.
            total += static_cast<std::int64_t>(u64At(data + diskLengthAt));
        }
        // Adding one would wrap to zero and start the walk over.
        if (lastOffset == UINT64_MAX) {
            return total;
        }
        key.min_offset = lastOffset + 1;
    }
}

} // namespace orvane::platform::TransparentCompression
