#pragma once

#include "Platform/EntryCalls.hpp"

namespace orvane::platform {

// Renames an entry without ever replacing one at the destination, with `calls`' contract
// (-1 with errno set; EEXIST when the name is taken). It is `renameExclusive` where the file
// system takes rename flags; where it refuses them (EINVAL: FUSE exFAT and FAT, some network
// file systems), the name is taken exclusively first: a second name for a file (link, then
// the old name goes), else an empty placeholder made with O_EXCL or mkdir that a plain
// rename then replaces. A placeholder whose rename fails is removed again.
int exclusiveRename(const EntryCalls& calls, int fromDirFD, const char* fromName, int toDirFD,
                    const char* toName);

} // namespace orvane::platform
