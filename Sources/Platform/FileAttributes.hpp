#pragma once

#include "Platform/SystemCalls.hpp"

#include <cstdint>

namespace orvane::platform {

enum class FileType : std::uint8_t {
    unknown,
    regular,
    directory,
    symbolicLink,
    blockDevice,
    characterDevice,
    fifo,
    socket,
};

// File flags with a meaning for the storage side, as bits. The kernel reports them
// through statx attributes or FS_IOC_GETFLAGS; both are mapped onto these.
namespace FileFlag {
inline constexpr std::uint32_t compressed = 1U << 0;
inline constexpr std::uint32_t immutable = 1U << 1;
inline constexpr std::uint32_t appendOnly = 1U << 2;
inline constexpr std::uint32_t noDump = 1U << 3;
} // namespace FileFlag

// What one name in a directory is, examined without following a symbolic link.
struct FileAttributes {
    FileType type = FileType::unknown;
    // One encoding everywhere: the st_dev value, makedev(major, minor).
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    // 1 when the file system did not report it.
    std::uint64_t linkCount = 1;
    std::int64_t size = 0;
    // Bytes allocated on disk: 512-byte blocks times 512.
    std::int64_t allocated = 0;
    std::int64_t modifiedSeconds = 0;
    std::uint32_t flags = 0;
    // The name is the root of another mount (which a bind mount shows without a
    // change of device).
    bool mountRoot = false;
};

// statx of `name` relative to `dirFD`, never following a link and never forcing a sync
// with a remote server. Returns 0 or the error number.
int examineAt(const SystemCalls& calls, int dirFD, const char* name, FileAttributes& out);

// The same record from an fstat or fstatat result; mount roots cannot be told from it.
FileAttributes attributesFromStat(const struct stat& status);

std::int64_t deviceNumber(unsigned int major, unsigned int minor);

// The flags of an FS_IOC_GETFLAGS word.
std::uint32_t fileFlagsFromInodeFlags(int inodeFlags);

} // namespace orvane::platform
