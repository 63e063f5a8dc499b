#include "Platform/MountTable.hpp"

#include <algorithm>
#include <array>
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

} // namespace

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
    std::string text;
    std::array<char, 16384> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return mountPoints(text);
}

} // namespace orvane::platform::MountTable
