#include "Platform/FileDescriptor.hpp"

#include <unistd.h>

namespace orvane::platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int FileDescriptor::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileDescriptor::reset(int fd) noexcept {
    if (fd_ >= 0) {
        // The descriptor is gone after close whatever it returns (EINTR included), so a
        // retry could close a descriptor another thread has just been given.
        ::close(fd_);
    }
    fd_ = fd;
}

} // namespace orvane::platform
