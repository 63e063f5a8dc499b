#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/types.h>
#include <system_error>
#include <vector>

// What test volumes of a test process that was killed (and so never unmounted them) left in
// the temporary folder. Each volume's folder is named after the process that made it
// ("kestrin-volume-<pid>-" and six random characters), so that a later run tells its own and a
// concurrently running suite's from those whose process has ended, and sweeps only these.
namespace orvane::testing::LeftoverVolumes {

inline constexpr std::string_view folderStart = "kestrin-volume-";

// The start of the name of a volume folder of process `pid`.
inline std::string folderPrefix(pid_t pid) {
    return std::string(folderStart) + std::to_string(pid) + "-";
}

// The process that made the volume folder `name`, when it is one.
inline std::optional<pid_t> ownerOfFolder(std::string_view name) {
    if (!name.starts_with(folderStart)) {
        return std::nullopt;
    }
    name.remove_prefix(folderStart.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos ||
        name.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, dash))));
}

// The process whose volume folder holds `path`, when one does.
inline std::optional<pid_t> ownerOfPath(const std::filesystem::path& path) {
    for (const std::filesystem::path& component : path) {
        if (const auto owner = ownerOfFolder(component.string())) {
            return owner;
        }
    }
    return std::nullopt;
}

inline bool hasEnded(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A path of /proc/self/mountinfo, whose spaces, tabs, new lines and backslashes are octal
// escapes.
inline std::string unescaped(std::string_view text) {
    std::string result;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\\' && k + 3 < text.size()) {
            const std::string digits(text.substr(k + 1, 3));
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                result += static_cast<char>(std::stoi(digits, nullptr, 8));
                k += 3;
                continue;
            }
        }
        result += text[k];
    }
    return result;
}

struct Mount {
    std::string point;
    std::string source;
};

// The mounts of this process's namespace, in the order they were made.
inline std::vector<Mount> mounts() {
    std::vector<Mount> result;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, field;
        fields >> id >> parent >> device >> root >> point;
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        result.push_back(Mount{unescaped(point), unescaped(source)});
    }
    return result;
}

// The image file behind a loop device, when `source` is one.
inline std::string loopImage(const std::string& source) {
    constexpr std::string_view devices = "/dev/loop";
    if (!source.starts_with(devices)) {
        return {};
    }
    std::ifstream backing("/sys/block/" + source.substr(5) + "/loop/backing_file");
    std::string image;
    std::getline(backing, image);
    return image;
}

// The process whose volume `mount` is: its mount point, its image or its source lies in the
// volume folder.
inline std::optional<pid_t> ownerOfMount(const Mount& mount) {
    for (const std::string& path : {mount.point, loopImage(mount.source), mount.source}) {
        if (!path.empty() && path.front() == '/') {
            if (const auto owner = ownerOfPath(path)) {
                return owner;
            }
        }
    }
    return std::nullopt;
}

// Unmounts every test volume whose process has ended, the last mounted first, and removes
// the volume folders of ended processes that nothing is mounted in any more.
inline void sweep() {
    const std::vector<Mount> before = mounts();
    for (auto mount = before.rbegin(); mount != before.rend(); ++mount) {
        const auto owner = ownerOfMount(*mount);
        if (owner && hasEnded(*owner) && ::umount2(mount->point.c_str(), 0) != 0) {
            ::umount2(mount->point.c_str(), MNT_DETACH); // still busy: let it go when free
        }
    }
    const std::vector<Mount> after = mounts();
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    for (const auto& entry : std::filesystem::directory_iterator(temporary, error)) {
        const auto owner = ownerOfFolder(entry.path().filename().string());
        if (!owner || !hasEnded(*owner)) {
            continue;
        }
        const std::string inside = entry.path().string() + "/";
        const bool holdsMount = std::any_of(after.begin(), after.end(), [&](const Mount& mount) {
            return mount.point.starts_with(inside);
        });
        if (!holdsMount) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

} // namespace orvane::testing::LeftoverVolumes
