/*
 * Works out the path by which a program was started. The overload without arguments gathers
 * argument zero, the working folder, PATH and the running executable from the process, and the
 * other decides from those values alone, touching the disk only to compare files for a bare name.
 */
#include "Platform/StartedProgram.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace orvane::platform {

namespace {

// The first element of the process's arguments, as the kernel kept it; empty when the process
// was started without one.
std::string argumentZero() {
    std::ifstream commandLine("/proc/self/cmdline", std::ios::binary);
    std::string first;
    std::getline(commandLine, first, '\0');
    return first;
}

std::filesystem::path runningExecutable() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // A failed or relative answer becomes an empty path, which `startedProgramPath` treats as
    // unknown.
    return error || !executable.is_absolute() ? std::filesystem::path() : executable;
}

bool isSameFile(const std::filesystem::path& first, const std::filesystem::path& second) {
    std::error_code error;
    // The comparison follows symbolic links, so a link on PATH matches the executable it leads to.
    // A candidate that does not exist sets the error and counts as no match.
    return std::filesystem::equivalent(first, second, error) && !error;
}

} // namespace

std::optional<std::filesystem::path> startedProgramPath() {
    std::error_code error;
    const auto workingFolder = std::filesystem::current_path(error);
    const char* searchPath = std::getenv("PATH");
    return startedProgramPath(argumentZero(), error ? std::filesystem::path() : workingFolder,
                              searchPath == nullptr ? "" : searchPath, runningExecutable());
}

std::optional<std::filesystem::path>
startedProgramPath(std::string_view argumentZero, const std::filesystem::path& workingFolder,
                   std::string_view searchPath, const std::filesystem::path& runningExecutable) {
    const std::optional<std::filesystem::path> fallback =
        runningExecutable.is_absolute() ? std::optional(runningExecutable) : std::nullopt;
    if (argumentZero.empty()) {
        return fallback;
    }
    const std::filesystem::path given(argumentZero);
    if (argumentZero.find('/') != std::string_view::npos) {
        if (given.is_absolute()) {
            return given;
        }
        // An unreadable working folder arrives here as an empty path, which is not absolute.
        return workingFolder.is_absolute() ? std::optional(workingFolder / given) : fallback;
    }
    while (!searchPath.empty()) {
        const std::size_t end = std::min(searchPath.find(':'), searchPath.size());
        const std::filesystem::path entry(searchPath.substr(0, end));
        // With "/usr/bin:/bin" the first pass takes 8 characters and removes 9, colon included;
        // the last takes 4 and removes 4, since no colon follows, which ends the loop.
        searchPath.remove_prefix(std::min(end + 1, searchPath.size()));
        if (!entry.is_absolute()) {
            continue;
        }
        const auto candidate = entry / given;
        if (fallback && isSameFile(candidate, *fallback)) {
            return candidate;
        }
    }
    return fallback;
}

} // namespace orvane::platform
