/*
 * Binds to one process through a pidfd, then signals it or polls for its end; after `open` each
 * system call goes through the descriptor and not the numeric id, so a reused id cannot redirect
 * it.
 */
#include "Platform/ProcessHandle.hpp"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::platform {

std::optional<ProcessHandle> ProcessHandle::open(pid_t pid) {
    if (pid <= 0) {
        errno = ESRCH;
        return std::nullopt;
    }
    // pidfds are close-on-exec by default.
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    return ProcessHandle(pid, FileDescriptor(static_cast<int>(fd)));
}

ProcessHandle::Result ProcessHandle::sendSignal(int signal) const {
    if (::syscall(SYS_pidfd_send_signal, descriptor_.get(), signal, nullptr, 0) == 0) {
        return Result::done;
    }
    return errno == ESRCH ? Result::gone : Result::failed;
}

bool ProcessHandle::hasExited() const {
    return waitForExit(std::chrono::milliseconds(0));
}

bool ProcessHandle::waitForExit(std::chrono::milliseconds timeout) const {
    pollfd entry{descriptor_.get(), POLLIN, 0};
    int result = 0;
    do {
        result = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    } while (result < 0 && errno == EINTR);
    // A pidfd turns readable when its process ends, so a timeout (0) or a poll error (-1) answers
    // false.
    return result > 0 && (entry.revents & (POLLIN | POLLHUP)) != 0;
}

} // namespace orvane::platform
