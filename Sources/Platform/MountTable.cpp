/*
 * Parses mountinfo text into mount points or whole mounts and finds the mount that holds a path.
 * Both parsers cut the text line by line and split a line at spaces before undoing escapes, since
 * an undone "\040" would look like a separator. The type lookup by path opens the table anew on
 * each call, while read works on a descriptor its caller keeps. A table that cannot be read gives
 * an empty type from the lookup and nothing from read.
 */
#include "Platform/MountTable.hpp"

#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/Internal/KernelEscapes.hpp"
#include "Platform/PathJoin.hpp"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::platform::MountTable {
namespace {

// The next space-separated field of `line`, removed from it.
std::string_view nextField(std::string_view& line) {
    // Without a space left, find gives npos: the whole rest is the field and the line becomes
    // empty, so further calls return empty fields.
    const std::size_t space = line.find(' ');
    const std::string_view field = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    return field;
}

// The rest of an open file, read to its end; nothing on a read error.
std::optional<std::string> wholeText(int fd) {
    std::string text;
    std::array<char, 16384> chunk{};
    for (;;) {
        const ssize_t got = FullIO::read(fd, chunk.data(), chunk.size());
        if (got < 0) {
            return std::nullopt;
        }
        text.append(chunk.data(), static_cast<std::size_t>(got));
        // A count below the chunk size is taken as the end, so a text of exactly 16384 bytes needs
        // a second round that reads 0.
        if (static_cast<std::size_t>(got) < chunk.size()) {
            return text;
        }
    }
}

} // namespace

std::string fileSystemTypeOf(std::string_view mountinfo, std::string_view path) {
    const std::optional<Mount> mount = holding(mounts(mountinfo), path);
    return mount ? mount->fileSystem : std::string();
}

std::string fileSystemTypeOf(std::string_view path) {
    // The qualifier is needed: the parameter `path` hides the constant of the same name.
    const FileDescriptor fd(::open(MountTable::path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return {};
    }
    const std::optional<std::string> text = wholeText(fd.get());
    return text ? fileSystemTypeOf(*text, path) : std::string();
}

std::set<std::string> mountPoints(std::string_view mountinfo) {
    std::set<std::string> points;
    while (!mountinfo.empty()) {
        const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
        std::string_view line = mountinfo.substr(0, end);
        // Clamped twice, as a last line without a newline has no character after it to remove.
        mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
        // mount id, parent id, major:minor, root, mount point, …
        for (int field = 0; field < 4 && !line.empty(); ++field) {
            const std::size_t space = line.find(' ');
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        }
        const std::string_view point = line.substr(0, line.find(' '));
        if (!point.empty() && point.front() == '/') {
            // A set, so mounts stacked on one point count once.
            points.insert(unescapedKernelField(point));
        }
    }
    return points;
}

std::vector<Mount> mounts(std::string_view mountinfo) {
    std::vector<Mount> result;
    while (!mountinfo.empty()) {
        const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
        std::string_view line = mountinfo.substr(0, end);
        mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
        // mount id, parent id, major:minor, root, mount point, options, optional fields
        // ending with "-", then type, source and the super block's options.
        for (int field = 0; field < 4; ++field) {
            nextField(line);
        }
        const std::string_view point = nextField(line);
        // Skips the options and however many optional fields follow: in "36 35 98:0 / /mnt rw
        // shared:1 - ext4 /dev/sda1 rw" it drops "rw", "shared:1" and "-", leaving "ext4" next.
        // Without a "-" the line runs empty, the type too, and the line is left out.
        while (!line.empty() && nextField(line) != "-") {
        }
        const std::string_view type = nextField(line);
        const std::string_view source = nextField(line);
        if (!point.empty() && point.front() == '/' && !type.empty()) {
            result.push_back(Mount{unescapedKernelField(point), unescapedKernelField(type),
                                   unescapedKernelField(source)});
        }
    }
    return result;
}

std::optional<Mount> holding(const std::vector<Mount>& mounts, std::string_view path) {
    std::optional<Mount> found;
    std::size_t longest = 0;
    for (const Mount& mount : mounts) {
        // The longest mount point wins; `>=` lets the later of two equal ones win, as it covers
        // the earlier.
        if (isSameOrInside(path, mount.mountPoint) &&
            (!found || mount.mountPoint.size() >= longest)) {
            found = mount;
            longest = mount.mountPoint.size();
        }
    }
    return found;
}

std::optional<std::set<std::string>> read(int fd) {
    // Rewinds first, as an earlier read left the offset at the end.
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
