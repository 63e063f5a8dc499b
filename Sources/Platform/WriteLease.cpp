/*
 * Takes the lease on construction, keeps the outcome for the caller to ask about, and gives back
 * only a lease it holds.
 */
#include "Platform/WriteLease.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>

namespace orvane::platform {

WriteLease::WriteLease(int fd) noexcept : fd_(fd) {
    // Set before the lease, since a break may come as soon as it is granted.
    if (::fcntl(fd_, F_SETSIG, SIGURG) != 0) {
        error_ = errno;
        return;
    }
    if (::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0) {
        state_ = State::held;
        return;
    }
    error_ = errno;
    state_ = error_ == EAGAIN || error_ == EBUSY ? State::fileInUse : State::unavailable;
}

WriteLease::~WriteLease() {
    if (state_ == State::held) {
        ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    }
}

bool WriteLease::unbroken() const noexcept {
    // Once a break begins, F_GETLEASE reports the type the lease must change to, no longer
    // F_WRLCK.
    return state_ == State::held && ::fcntl(fd_, F_GETLEASE) == F_WRLCK;
}

} // namespace orvane::platform
