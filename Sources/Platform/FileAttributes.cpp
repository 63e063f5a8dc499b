/*
 * Translates kernel file metadata into FileAttributes and FileFlag bits. examineAt asks statx
 * about one name and copies the fields that the reply marks as filled in, while attributesFromStat
 * converts a stat record its caller already holds. Both go through the same mode and block
 * helpers, so the two routes agree on types and allocated bytes. No state is kept between calls.
 */
#include "Platform/FileAttributes.hpp"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <linux/fs.h>
#include <sys/sysmacros.h>

namespace orvane::platform {

namespace {

// The permission bits share the word with the type and are masked off first: 0100644 leaves
// 0100000, which is S_IFREG.
FileType typeFromMode(unsigned int mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return FileType::regular;
    case S_IFDIR:
        return FileType::directory;
    case S_IFLNK:
        return FileType::symbolicLink;
    case S_IFBLK:
        return FileType::blockDevice;
    case S_IFCHR:
        return FileType::characterDevice;
    case S_IFIFO:
        return FileType::fifo;
    case S_IFSOCK:
        return FileType::socket;
    default:
        return FileType::unknown;
    }
}

// Values above the signed maximum stick at it instead of turning negative: 2^63 becomes 2^63 - 1.
std::int64_t clampToInt64(std::uint64_t value) {
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return value > top ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(value);
}

std::int64_t blocksToBytes(std::uint64_t blocks) {
    constexpr std::uint64_t blockSize = 512;
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Dividing the limit first keeps the product from overflowing: 8 blocks give 4096, while 2^54
    // blocks, whose product would be 2^63, give the maximum.
    return blocks > top / blockSize ? std::numeric_limits<std::int64_t>::max()
                                    : static_cast<std::int64_t>(blocks * blockSize);
}

std::uint32_t fileFlagsFromStatxAttributes(std::uint64_t attributes, std::uint64_t mask) {
    // A bit counts only where the file system says it reports that attribute.
    const std::uint64_t known = attributes & mask;
    std::uint32_t flags = 0;
    if ((known & STATX_ATTR_COMPRESSED) != 0) {
        flags |= FileFlag::compressed;
    }
    if ((known & STATX_ATTR_IMMUTABLE) != 0) {
        flags |= FileFlag::immutable;
    }
    if ((known & STATX_ATTR_APPEND) != 0) {
        flags |= FileFlag::appendOnly;
    }
    if ((known & STATX_ATTR_NODUMP) != 0) {
        flags |= FileFlag::noDump;
    }
    return flags;
}

} // namespace

std::int64_t deviceNumber(unsigned int major, unsigned int minor) {
    return static_cast<std::int64_t>(makedev(major, minor));
}

int examineAt(const SystemCalls& calls, int dirFD, const char* name, FileAttributes& out) {
    struct statx status {};
    constexpr unsigned int wanted =
        STATX_TYPE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MTIME;
    // AT_STATX_DONT_SYNC accepts cached values, so on a network file system the answer may lag
    // behind the server.
    constexpr int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
    if (calls.statx(dirFD, name, flags, wanted, &status) != 0) {
        return errno;
    }
    // Resetting only after the call has succeeded leaves the caller's record untouched on failure,
    // and gives fields missing from stx_mask their defaults rather than values of an earlier file.
    out = FileAttributes{};
    if ((status.stx_mask & STATX_TYPE) != 0) {
        out.type = typeFromMode(status.stx_mode);
    }
    // The device has no bit in stx_mask, so it is taken unconditionally.
    out.device = deviceNumber(status.stx_dev_major, status.stx_dev_minor);
    if ((status.stx_mask & STATX_INO) != 0) {
        out.inode = status.stx_ino;
    }
    if ((status.stx_mask & STATX_NLINK) != 0) {
        out.linkCount = status.stx_nlink;
    }
    if ((status.stx_mask & STATX_SIZE) != 0) {
        out.size = clampToInt64(status.stx_size);
    }
    if ((status.stx_mask & STATX_BLOCKS) != 0) {
        out.allocated = blocksToBytes(status.stx_blocks);
    }
    if ((status.stx_mask & STATX_MTIME) != 0) {
        out.modifiedSeconds = status.stx_mtime.tv_sec;
    }
    out.flags = fileFlagsFromStatxAttributes(status.stx_attributes, status.stx_attributes_mask);
    // A clear attribute means nothing unless its mask bit is set, so false also covers a kernel
    // that does not report mount roots.
    out.mountRoot = (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                    (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return 0;
}

// The flags and mountRoot keep their defaults, as struct stat carries neither.
FileAttributes attributesFromStat(const struct stat& status) {
    FileAttributes out;
    out.type = typeFromMode(status.st_mode);
    out.device = static_cast<std::int64_t>(status.st_dev);
    out.inode = status.st_ino;
    out.linkCount = status.st_nlink;
    out.size = status.st_size;
    out.allocated = blocksToBytes(static_cast<std::uint64_t>(status.st_blocks));
    out.modifiedSeconds = status.st_mtim.tv_sec;
    return out;
}

// This word comes without a mask, so a clear bit cannot be told from a flag the file system does
// not support.
std::uint32_t fileFlagsFromInodeFlags(int inodeFlags) {
    const auto bits = static_cast<unsigned int>(inodeFlags);
    std::uint32_t flags = 0;
    if ((bits & FS_COMPR_FL) != 0) {
        flags |= FileFlag::compressed;
    }
    if ((bits & FS_IMMUTABLE_FL) != 0) {
        flags |= FileFlag::immutable;
    }
    if ((bits & FS_APPEND_FL) != 0) {
        flags |= FileFlag::appendOnly;
    }
    if ((bits & FS_NODUMP_FL) != 0) {
        flags |= FileFlag::noDump;
    }
    return flags;
}

} // namespace orvane::platform
