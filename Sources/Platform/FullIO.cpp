#include "Platform/FullIO.hpp"

#include <cerrno>
#include <unistd.h>

namespace orvane::platform::FullIO {
namespace {

// Repeats `transfer(done)` until `size` bytes are moved, the end is reached or a call fails.
template <typename Transfer> ssize_t repeated(std::size_t size, const Transfer& transfer) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t moved = transfer(done);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved < 0) {
            return -1;
        }
        if (moved == 0) {
            break;
        }
        done += static_cast<std::size_t>(moved);
    }
    return static_cast<ssize_t>(done);
}

// True when `written` is all of `size`; a write that takes nothing will not take the rest
// either, so it fails with EIO.
bool whole(ssize_t written, std::size_t size) {
    if (written >= 0 && static_cast<std::size_t>(written) < size) {
        errno = EIO;
        return false;
    }
    return written >= 0;
}

} // namespace

ssize_t read(int fd, void* buffer, std::size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    return repeated(size, [&](std::size_t done) { return ::read(fd, bytes + done, size - done); });
}

ssize_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(buffer);
    return repeated(size, [&](std::size_t done) {
        return ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    });
}

bool write(int fd, std::string_view data) {
    const ssize_t written = repeated(data.size(), [&](std::size_t done) {
        return ::write(fd, data.data() + done, data.size() - done);
    });
    return whole(written, data.size());
}

bool writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
    return writeAt(fd, data, size, offset, ::pwrite);
}

bool writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset,
             const PositionalWrite& positionalWrite) {
    const auto* bytes = static_cast<const char*>(data);
    const ssize_t written = repeated(size, [&](std::size_t done) {
        return positionalWrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    });
    return whole(written, size);
}

} // namespace orvane::platform::FullIO
