#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// The mount points of this process's mount namespace, as /proc/self/mountinfo lists them.
// The kernel marks that file readable with priority (POLLPRI) whenever a volume is mounted
// or unmounted, which is how a watcher learns of new and vanished mount points.
namespace MountTable {

inline constexpr const char* path = "/proc/self/mountinfo";

// The mount points of a mountinfo text (the fifth field, octal escapes undone).
std::set<std::string> mountPoints(std::string_view mountinfo);

// The mount points read from an open mountinfo descriptor, from its start; nothing when
// it cannot be read.
std::optional<std::set<std::string>> read(int fd);

// One line of mountinfo: where a file system is mounted, its type name ("ext4", "btrfs")
// and what it was mounted from (a device, or a name such as "tmpfs").
struct Mount {
    std::string mountPoint;
    std::string fileSystem;
    std::string source;
};

// Every mount of a mountinfo text, in its order (later mounts cover earlier ones).
std::vector<Mount> mounts(std::string_view mountinfo);

// The mount that holds `path`, an absolute path with no symbolic link in it: the last one
// listed whose mount point is the path or contains it. Nothing when none does.
std::optional<Mount> holding(const std::vector<Mount>& mounts, std::string_view path);

} // namespace MountTable
} // namespace orvane::platform
