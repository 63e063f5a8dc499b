#pragma once

#include "Platform/FileDescriptor.hpp"

#include <array>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace orvane::testing {

// Whether anything opened a file, or a folder or a file in it, while it was watched.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path)
        : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (descriptor_.get() < 0 ||
            ::inotify_add_watch(descriptor_.get(), path.c_str(), IN_OPEN) < 0) {
            ADD_FAILURE() << "cannot watch " << path << ": errno " << errno;
        }
    }

    bool opened() const {
        alignas(inotify_event) std::array<char, 4096> buffer{};
        return ::read(descriptor_.get(), buffer.data(), buffer.size()) > 0;
    }

private:
    platform::FileDescriptor descriptor_;
};

} // namespace orvane::testing
