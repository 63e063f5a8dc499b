#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The per-file transparent compression of the file systems that have it here: btrfs keeps
// a compression property per inode (the "btrfs.compression" attribute, shown as the
// FS_COMPR_FL inode flag) that makes every later write of the file go through its
// compressor. Data already written stays as it was, so a file is compressed by writing a
// new copy that carries the property before its first byte.
namespace orvane::platform::TransparentCompression {

// The name of the file system that btrfs compression belongs to, as mountinfo lists it.
inline constexpr std::string_view compressingFileSystem = "btrfs";

// The compressor and level that btrfs uses for the property set here (zstd, level 3).
inline constexpr const char* algorithm = "zstd";
inline constexpr int zstdLevel = 3;

// Marks an open, still empty file for compression with `algorithm`. 0 or the error number.
int markForCompression(int fd);

// Removes a compression mark the file took over from its folder, so that what is written
// next is stored as it is. 0 or the error number.
int clearCompressionMark(int fd);

// The raw inode flags (FS_IOC_GETFLAGS / FS_IOC_SETFLAGS) of an open file. 0 or the
// error number.
int readRawFlags(int fd, int& flags);
int writeRawFlags(int fd, int flags);

// The raw flag that says a file is marked for compression.
int compressedRawFlag();

// The bytes the file's data occupies on disk as btrfs stores it (compressed extents at
// their compressed length, each extent counted once, inline data at its length), read
// from the file system's own extent items with the tree-search ioctl. That needs
// administrator rights; absent when they are missing, on another file system, or when the
// items cannot be read. Only written-back data is counted, so flush the file first.
std::optional<std::int64_t> storedBytes(int fd);

} // namespace orvane::platform::TransparentCompression
