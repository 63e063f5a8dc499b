#include "OrvaneMetrics/Policies/PolicyOwnerLock.hpp"

#include "Platform/LockFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

std::optional<PolicyOwnerLock> PolicyOwnerLock::tryAcquire(const std::filesystem::path& lockPath) {
    // A file removed by its last holder between our open and our lock is stale: the next
    // attempt opens the one now at the path. Only a busy rival can make this go round
    // again, so a few attempts are enough.
    for (int attempt = 0; attempt < 8; ++attempt) {
        platform::FileDescriptor descriptor =
            platform::openLockFile(lockPath.string(), O_RDWR | O_CREAT, 0600).descriptor;
        if (!descriptor || ::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
            return std::nullopt;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(descriptor.get(), &held) != 0) {
            return std::nullopt;
        }
        if (::lstat(lockPath.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            return PolicyOwnerLock(std::move(descriptor), lockPath);
        }
    }
    return std::nullopt;
}

bool PolicyOwnerLock::isHeld(const std::filesystem::path& lockPath) {
    // Never waiting on a FIFO planted at its name: what is no lock file holds nothing.
    const platform::FileDescriptor descriptor =
        platform::openLockFile(lockPath.string(), O_RDONLY).descriptor;
    if (!descriptor) {
        return false;
    }
    return ::flock(descriptor.get(), LOCK_SH | LOCK_NB) != 0;
}

void PolicyOwnerLock::removeFile() const {
    ::unlink(path_.c_str());
}

} // namespace orvane
