#include "Platform/MountTable.hpp"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::platform::MountTable {
namespace {

// Fields are separated by spaces; a space, tab, newline or backslash inside one is
// written as a backslash and three octal digits.
std::string unescaped(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// The rest of an open file, read to its end; nothing on a read error.
std::optional<std::string> wholeText(int fd) {
    std::string text;
    std::array<char, 16384> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

std::string_view field(std::string_view line, int index) {
    for (int skipped = 0; skipped < index && !line.empty(); ++skipped) {
        const std::size_t space = line.find(' ');
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    return line.substr(0, line.find(' '));
}

bool holds(std::string_view point, std::string_view path) {
    if (point == "/") {
        return true;
    }
    return path.starts_with(point) && (path.size() == point.size() || path[point.size()] == '/');
}

} // namespace

std::string fileSystemTypeOf(std::string_view mountinfo, std::string_view path) {
    std::string best;
    std::size_t bestLength = 0;
    bool found = false;
    while (!mountinfo.empty()) {
        const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
        const std::string_view line = mountinfo.substr(0, end);
        mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
        const std::string point = unescaped(field(line, 4));
        const std::size_t separator = line.find(" - ");
        if (point.empty() || separator == std::string_view::npos || !holds(point, path) ||
            (found && point.size() < bestLength)) {
            continue;
        }
        best = unescaped(field(line.substr(separator + 3), 0));
        bestLength = point.size();
        found = true;
    }
    return best;
}

std::string fileSystemTypeOf(std::string_view path) {
    const int fd = ::open(MountTable::path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    const std::optional<std::string> text = wholeText(fd);
    ::close(fd);
    return text ? fileSystemTypeOf(*text, path) : std::string();
}

std::set<std::string> mountPoints(std::string_view mountinfo) {
    std::set<std::string> points;
    while (!mountinfo.empty()) {
        const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
        std::string_view line = mountinfo.substr(0, end);
        mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
        // mount id, parent id, major:minor, root, mount point, …
        for (int field = 0; field < 4 && !line.empty(); ++field) {
            const std::size_t space = line.find(' ');
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        }
        const std::string_view point = line.substr(0, line.find(' '));
        if (!point.empty() && point.front() == '/') {
            points.insert(unescaped(point));
        }
    }
    return points;
}

std::optional<std::set<std::string>> read(int fd) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    const std::optional<std::string> text = wholeText(fd);
    if (!text) {
        return std::nullopt;
    }
    return mountPoints(*text);
}

} // namespace orvane::platform::MountTable
