#include "Platform/ProcessTable.hpp"

#include "Platform/FileDescriptor.hpp"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace orvane::platform {

namespace {

constexpr std::string_view deletedMark = " (deleted)";

std::optional<int> processID(const char* name) {
    if (*name < '1' || *name > '9') {
        return std::nullopt;
    }
    char* end = nullptr;
    const long value = std::strtol(name, &end, 10);
    if (*end != '\0' || value <= 0 || value > 0x7fffffff) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

struct DirectoryCloser {
    void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

} // namespace

ProcessTable::ProcessTable(std::string procRoot) : procRoot_(std::move(procRoot)) {}

std::vector<int> ProcessTable::processIDs() const {
    std::vector<int> result;
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(procRoot_.c_str()));
    if (directory == nullptr) {
        return result;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        if (const auto pid = processID(entry->d_name)) {
            result.push_back(*pid);
        }
    }
    return result;
}

std::optional<std::string> ProcessTable::link(int pid, const char* name) const {
    const std::string path = procRoot_ + "/" + std::to_string(pid) + "/" + name;
    // Paths may be as long as PATH_MAX; one byte more tells a cut-off text apart.
    std::string target(4097, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    if (target.ends_with(deletedMark)) {
        target.resize(target.size() - deletedMark.size());
    }
    // Anything but an absolute path ("pipe:[…]", an anonymous file) names no file.
    if (target.empty() || target.front() != '/') {
        return std::nullopt;
    }
    return target;
}

std::optional<std::string> ProcessTable::executablePath(int pid) const {
    return link(pid, "exe");
}

std::optional<std::string> ProcessTable::workingDirectory(int pid) const {
    return link(pid, "cwd");
}

} // namespace orvane::platform
