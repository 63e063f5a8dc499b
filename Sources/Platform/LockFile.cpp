/*
 * Passes path, flags and mode unchanged to openDataFile, whose rules therefore hold.
 */
#include "Platform/LockFile.hpp"

namespace orvane::platform {

LockFileOpening openLockFile(const std::string& path, int flags, mode_t mode) {
    return openDataFile(path, flags, mode);
}

} // namespace orvane::platform
