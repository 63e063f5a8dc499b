/*
 * Reads regular files under a byte limit, either whole or only their first part. Both readers
 * share one opening step that checks the opened descriptor, not the path, so a file swapped in
 * afterwards cannot change what was checked. An empty file gives an empty string, not an absent
 * result.
 */
#include "Platform/BoundedFileRead.hpp"

#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvane::platform {

namespace {

// The file at `path` opened for reading without following a final link or blocking, with its
// status, when it is a regular file.
std::optional<std::pair<FileDescriptor, struct stat>> openRegularFile(const std::string& path) {
    FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size < 0) {
        return std::nullopt;
    }
    return std::pair{std::move(file), status};
}

} // namespace

std::optional<std::string> readBoundedRegularFile(const std::string& path,
                                                  std::size_t maximumBytes) {
    const auto opened = openRegularFile(path);
    if (!opened || static_cast<std::size_t>(opened->second.st_size) > maximumBytes) {
        return std::nullopt;
    }
    const FileDescriptor& file = opened->first;
    const struct stat& status = opened->second;
    // The size may change while reading: read at most one byte beyond the cap to notice.
    std::string content;
    // The spare byte tells a full buffer from the end of the file: a 10-byte file gets 11 bytes,
    // fills 10 and ends the loop. A file that reports size 0 yet has content, as in /proc, starts
    // at 1 byte and grows.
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
        // Capped one byte above the limit, so filling the largest buffer trips the check above and
        // the loop ends.
        content.resize(std::min(content.size() * 2, maximumBytes + 1));
    }
    content.resize(filled);
    return content;
}

std::optional<std::string> readRegularFileHead(const std::string& path, std::size_t maximumBytes) {
    const auto opened = openRegularFile(path);
    if (!opened) {
        return std::nullopt;
    }
    // The full limit is allocated up front, however short the file is.
    std::string head(maximumBytes, '\0');
    const ssize_t got = FullIO::read(opened->first.get(), head.data(), head.size());
    if (got < 0) {
        return std::nullopt;
    }
    head.resize(static_cast<std::size_t>(got));
    return head;
}

} // namespace orvane::platform
