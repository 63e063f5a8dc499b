#include "Platform/BoundedFileRead.hpp"

#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {

std::optional<std::string> readBoundedRegularFile(const std::string& path,
                                                  std::size_t maximumBytes) {
    const FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::size_t>(status.st_size) > maximumBytes) {
        return std::nullopt;
    }
    // The size may change while reading: read at most one byte beyond the cap to notice.
    std::string content;
    content.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    while (true) {
        const ssize_t got =
            FullIO::read(file.get(), content.data() + filled, content.size() - filled);
        if (got < 0) {
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
        if (filled > maximumBytes) {
            return std::nullopt;
        }
        if (filled < content.size()) {
            break;
        }
        content.resize(std::min(content.size() * 2, maximumBytes + 1));
    }
    content.resize(filled);
    return content;
}

} // namespace orvane::platform
