#include "Platform/ProcessDescriptorReader.hpp"

#include "Platform/DirectoryStream.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {

namespace {

// A /proc file is small; this bounds what one that misbehaves can cost.
constexpr SystemFiles::ReadRules procFileRules{.cap = 1024 * 1024, .refuseLinks = true};

std::optional<pid_t> pidFromName(const char* name) {
    const auto pid = wholeNumber<pid_t>(name);
    return pid && *pid > 0 ? pid : std::nullopt;
}

std::optional<std::string> readLink(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// A process's maps may be long (thousands of mappings); a cut one is read up to its last line.
constexpr SystemFiles::ReadRules mapsRules{.cap = 64 * 1024 * 1024, .refuseLinks = true};

// The path of one line of a maps file ("start-end perms offset dev inode   path"), or none
// for an anonymous or special mapping. The kernel writes a newline in a name as "\012".
std::optional<std::string> mappedPath(std::string_view line) {
    std::size_t at = 0;
    std::string_view inode;
    for (int field = 0; field < 5; ++field) {
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        const auto end = std::min(line.find(' ', at), line.size());
        if (field == 4) {
            inode = line.substr(at, end - at);
        }
        at = end;
    }
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    std::string_view path = line.substr(std::min(at, line.size()));
    constexpr std::string_view deleted = " (deleted)";
    if (inode == "0" || !path.starts_with('/') || path.ends_with(deleted)) {
        return std::nullopt;
    }
    std::string result;
    result.reserve(path.size());
    for (std::size_t index = 0; index < path.size(); ++index) {
        if (path.substr(index, 4) == "\\012") {
            result += '\n';
            index += 3;
        } else {
            result += path[index];
        }
    }
    return result;
}

} // namespace

ProcessDescriptorReader::ProcessDescriptorReader(std::string procRoot)
    : root_(std::move(procRoot)) {}

std::vector<pid_t> ProcessDescriptorReader::processIDs() const {
    std::vector<pid_t> pids;
    const DirectoryStream listing(::opendir(root_.c_str()));
    if (!listing) {
        return pids;
    }
    while (const dirent* record = ::readdir(listing.get())) {
        if (const auto pid = pidFromName(record->d_name)) {
            pids.push_back(*pid);
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::vector<std::string> ProcessDescriptorReader::openPaths(pid_t pid) const {
    return readOpenPaths(pid).value_or(std::vector<std::string>());
}

std::optional<std::vector<std::string>> ProcessDescriptorReader::readOpenPaths(pid_t pid) const {
    std::vector<std::string> paths;
    const std::string folder = root_ + "/" + std::to_string(pid) + "/fd";
    const DirectoryStream listing(::opendir(folder.c_str()));
    if (!listing) {
        return std::nullopt;
    }
    while (const dirent* record = ::readdir(listing.get())) {
        if (record->d_name[0] == '.') {
            continue;
        }
        // Sockets, pipes and anonymous descriptors read as "socket:[…]", "anon_inode:…".
        const std::string link = folder + "/" + record->d_name;
        auto target = readLink(link);
        if (!target || !target->starts_with('/')) {
            continue;
        }
        // Following the link reaches the open object itself, whatever its path says now.
        struct stat status {};
        if (::stat(link.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            continue;
        }
        paths.push_back(std::move(*target));
    }
    return paths;
}

std::vector<std::string> ProcessDescriptorReader::mappedPaths(pid_t pid) const {
    return readMappedPaths(pid).value_or(std::vector<std::string>());
}

std::optional<std::vector<std::string>> ProcessDescriptorReader::readMappedPaths(pid_t pid) const {
    std::vector<std::string> paths;
    const auto maps = SystemFiles::read(root_ + "/" + std::to_string(pid) + "/maps", mapsRules);
    if (!maps) {
        return std::nullopt;
    }
    std::set<std::string> seen;
    std::size_t start = 0;
    // Only whole lines: the last of a cut file has no newline.
    for (auto end = maps->find('\n'); end != std::string::npos;
         start = end + 1, end = maps->find('\n', start)) {
        auto path = mappedPath(std::string_view(*maps).substr(start, end - start));
        if (path && seen.insert(*path).second) {
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

namespace {

std::vector<std::string> united(std::vector<std::string> open, std::vector<std::string> mapped) {
    const std::set<std::string> seen(open.begin(), open.end());
    for (auto& path : mapped) {
        if (!seen.contains(path)) {
            open.push_back(std::move(path));
        }
    }
    return open;
}

// The kernel's flag of a kernel thread in the flags field of /proc/<pid>/stat.
constexpr unsigned long kernelThreadFlag = 0x00200000;

} // namespace

std::vector<std::string> ProcessDescriptorReader::heldPaths(pid_t pid) const {
    return united(openPaths(pid), mappedPaths(pid));
}

std::optional<std::vector<std::string>>
ProcessDescriptorReader::heldPathsIfReadable(pid_t pid) const {
    auto open = readOpenPaths(pid);
    auto mapped = readMappedPaths(pid);
    if ((!open || !mapped) && isRunningUserProcess(pid)) {
        return std::nullopt;
    }
    return united(open.value_or(std::vector<std::string>()),
                  mapped.value_or(std::vector<std::string>()));
}

// Whether the process is still there and is no kernel thread; what cannot be told counts as
// one that is.
bool ProcessDescriptorReader::isRunningUserProcess(pid_t pid) const {
    const auto stat = SystemFiles::read(root_ + "/" + std::to_string(pid) + "/stat", procFileRules);
    if (!stat) {
        return SystemFiles::entryExists(root_ + "/" + std::to_string(pid));
    }
    // After the name in parentheses: state, ppid, pgrp, session, tty, tpgid, then the flags.
    const auto close = stat->rfind(')');
    if (close == std::string::npos) {
        return true;
    }
    const auto fields = SystemFiles::fields(std::string_view(*stat).substr(close + 1));
    if (fields.size() < 7) {
        return true;
    }
    unsigned long flags = 0;
    const auto [end, error] =
        std::from_chars(fields[6].data(), fields[6].data() + fields[6].size(), flags);
    return error != std::errc() || (flags & kernelThreadFlag) == 0;
}

std::optional<std::string> ProcessDescriptorReader::executablePath(pid_t pid) const {
    return readLink(root_ + "/" + std::to_string(pid) + "/exe");
}

std::optional<std::string> ProcessDescriptorReader::shortName(pid_t pid) const {
    auto name = SystemFiles::read(root_ + "/" + std::to_string(pid) + "/comm", procFileRules);
    if (!name) {
        return std::nullopt;
    }
    while (!name->empty() && name->back() == '\n') {
        name->pop_back();
    }
    return name->empty() ? std::nullopt : name;
}

std::optional<pid_t> ProcessDescriptorReader::parentID(pid_t pid) const {
    const auto stat = SystemFiles::read(root_ + "/" + std::to_string(pid) + "/stat", procFileRules);
    if (!stat) {
        return std::nullopt;
    }
    // The command name in parentheses may hold anything; fields are counted after the last ')'.
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 4 >= stat->size()) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(*stat).substr(close + 4); // ") S "
    pid_t parent = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
    if (error != std::errc() || parent < 0) {
        return std::nullopt;
    }
    return parent;
}

std::vector<std::string> ProcessDescriptorReader::arguments(pid_t pid) const {
    std::vector<std::string> result;
    const auto text =
        SystemFiles::read(root_ + "/" + std::to_string(pid) + "/cmdline", procFileRules);
    if (!text) {
        return result;
    }
    std::size_t start = 0;
    while (start < text->size()) {
        const auto end = text->find('\0', start);
        result.push_back(
            text->substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return result;
}

} // namespace orvane::platform
