#pragma once

#include <string>

namespace orvane::archive_detail {

// Removes an extraction's working folder `name` inside the open folder `dirFD` with everything
// in it, however deeply an archive nested its folders: TreeRemoval first, then, for what lies
// below its depth limit, a walk that holds two folder descriptors at a time and climbs back
// through "..". That is sound only for a folder this process made private (mode 0700) and that
// nobody else renames inside; an extraction's working folder is one. Never enters a folder
// on another volume or through a link. Never throws; whether the folder is gone.
bool removeWorkingFolder(int dirFD, const std::string& name) noexcept;

} // namespace orvane::archive_detail
