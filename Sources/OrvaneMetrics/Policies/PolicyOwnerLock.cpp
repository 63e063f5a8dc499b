#include "OrvaneMetrics/Policies/PolicyOwnerLock.hpp"

#include <fcntl.h>
#include <sys/file.h>

namespace orvane {

std::optional<PolicyOwnerLock> PolicyOwnerLock::tryAcquire(const std::filesystem::path& lockPath) {
    platform::FileDescriptor descriptor(
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!descriptor || ::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
        return std::nullopt;
    }
    return PolicyOwnerLock(std::move(descriptor));
}

bool PolicyOwnerLock::isHeld(const std::filesystem::path& lockPath) {
    platform::FileDescriptor descriptor(
        ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor) {
        return false;
    }
    return ::flock(descriptor.get(), LOCK_SH | LOCK_NB) != 0;
}

} // namespace orvane
