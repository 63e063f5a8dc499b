#pragma once

#include "Platform/SystemCalls.hpp"

#include <cerrno>
#include <dirent.h>

namespace orvane::platform {

// A directory stream opened through a table of system calls and closed through the same
// table when it goes, so that a test's replaced calls see both ends. It takes the descriptor
// it is opened on: the stream closes it, and where no stream opens it is closed at once,
// with errno kept as the opening left it.
class TableDirectoryStream {
public:
    // A stream over `fd` (taken; -1 gives no stream and leaves errno as it is).
    TableDirectoryStream(const SystemCalls& calls, int fd) : calls_(calls) {
        if (fd < 0) {
            return;
        }
        stream_ = calls_.fdopendir(fd);
        if (stream_ == nullptr) {
            const int error = errno;
            calls_.close(fd);
            errno = error;
        }
    }
    ~TableDirectoryStream() {
        if (stream_ != nullptr) {
            calls_.closedir(stream_);
        }
    }
    TableDirectoryStream(const TableDirectoryStream&) = delete;
    TableDirectoryStream& operator=(const TableDirectoryStream&) = delete;

    explicit operator bool() const { return stream_ != nullptr; }
    DIR* get() const { return stream_; }

private:
    const SystemCalls& calls_;
    DIR* stream_ = nullptr;
};

} // namespace orvane::platform
