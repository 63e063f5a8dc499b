#pragma once

#include "Platform/SystemCalls.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::platform {

// The file-system type (statfs f_type) of the volume holding an open descriptor.
std::optional<std::int64_t> fileSystemType(const SystemCalls& calls, int fd);

// Whether files on a file system of this type can share blocks with other files
// (reflinks, clones, deduplication, snapshots). Only types known to have no such
// sharing answer no, so that an unknown type errs toward "may share".
bool mayShareBlocks(std::int64_t fileSystemType);

// Whether the file system keeps a change time that every write and every change of the
// times moves to the present, so that a file whose size and times are unchanged was not
// written. FAT and exFAT keep none on disk, and through FUSE it follows the modification
// time, which can be set back; only types known to keep one answer yes.
bool keepsChangeTime(std::int64_t fileSystemType);

// Whether a folder renamed on a file system of this mount type (the mount table's name, such
// as "ext4" or "fuse.fusefat") still holds what it held: fusefat's rename of a folder leaves
// it empty and loses its files, so no folder may be renamed there.
bool keepsFolderContentsOnRename(std::string_view mountType);

} // namespace orvane::platform
