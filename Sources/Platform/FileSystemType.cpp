/*
 * Identifies the file system behind a descriptor and answers what can be relied on there. The
 * number from fileSystemType feeds the two magic-number lists, whereas the rename question goes by
 * the mount table's name.
 */
#include "Platform/FileSystemType.hpp"

#include <array>
#include <linux/magic.h>

namespace orvane::platform {

std::optional<std::int64_t> fileSystemType(const SystemCalls& calls, int fd) {
    struct statfs status {};
    if (calls.fstatfs(fd, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.f_type);
}

// A listed type answers false and everything else true, so Btrfs and XFS, which support reflinks,
// need no entry.
bool mayShareBlocks(std::int64_t fileSystemType) {
    constexpr std::int64_t exfat = 0x2011BAB0;
    constexpr std::int64_t ntfs = 0x5346544e;
    constexpr std::array<std::int64_t, 9> withoutSharing = {
        EXT4_SUPER_MAGIC, TMPFS_MAGIC, RAMFS_MAGIC,       MSDOS_SUPER_MAGIC, exfat,
        F2FS_SUPER_MAGIC, ntfs,        ISOFS_SUPER_MAGIC, SQUASHFS_MAGIC,
    };
    for (const std::int64_t type : withoutSharing) {
        if (type == fileSystemType) {
            return false;
        }
    }
    return true;
}

// The default is the reverse of mayShareBlocks: a type left out of this list answers false, so a
// missing entry costs only the shortcut.
bool keepsChangeTime(std::int64_t fileSystemType) {
    constexpr std::int64_t zfs = 0x2FC12FC1;
    constexpr std::int64_t bcachefs = 0xCA451A4E;
    constexpr std::array<std::int64_t, 9> keeping = {
        EXT4_SUPER_MAGIC,
        BTRFS_SUPER_MAGIC,
        XFS_SUPER_MAGIC,
        TMPFS_MAGIC,
        RAMFS_MAGIC,
        F2FS_SUPER_MAGIC,
        zfs,
        OVERLAYFS_SUPER_MAGIC,
        bcachefs,
    };
    for (const std::int64_t type : keeping) {
        if (type == fileSystemType) {
            return true;
        }
    }
    return false;
}

bool keepsFolderContentsOnRename(std::string_view mountType) {
    return mountType != "fuse.fusefat";
}

} // namespace orvane::platform
