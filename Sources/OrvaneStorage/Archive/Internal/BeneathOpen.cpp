/*
 * Opens a path through the raw openat2 system call, so the kernel enforces the limits during the
 * walk itself.
 */
#include "OrvaneStorage/Archive/Internal/BeneathOpen.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::archive_detail {

platform::FileDescriptor openBeneath(int dirFD, const std::string& rel, int flags, unsigned mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    // Unlike open, openat2 fails with EINVAL when a mode comes without a creating flag.
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = -1;
    // EAGAIN can mean a rename raced with the walk, so it is retried like a signal.
    do {
        fd = ::syscall(SYS_openat2, dirFD, rel.c_str(), &how, sizeof how);
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    return platform::FileDescriptor(static_cast<int>(fd));
}

} // namespace orvane::archive_detail
