/*
 * Decides whether the desktop application is running over a given data folder. The single-instance
 * socket is asked first, and the process table is walked only if it does not answer. For each
 * candidate process the data folder is worked out from its start environment and compared with
 * ours, both resolved the same way.
 */
#include "OrvaneCLI/RunningApplication.hpp"

#include "OrvaneCore/Application/InstanceSocket.hpp"
#include "Platform/HomeFolder.hpp"
#include "Platform/ProcessTable.hpp"

#include <filesystem>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvane::cli {

namespace {

namespace fs = std::filesystem;

// getpwuid_r returns 0 with a null result when the account does not exist, so both are checked.
// The entry's strings live in the buffer, hence the copy on return.
std::optional<std::string> accountHome(uid_t user) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        entry.pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(entry.pw_dir);
}

// The data folder a process started with `environment` uses, found as the application finds it.
fs::path dataFolderOf(const std::vector<std::string>& environment, uid_t user) {
    AppPaths::UserDirectoryLookup lookup;
    lookup.environment = [&](const std::string& name) -> std::optional<std::string> {
        // The equals sign belongs to the prefix, so that looking up HOME does not match
        // HOMEPAGE=x. The first match wins, and a variable set to nothing gives an empty string,
        // not a missing one.
        const std::string prefix = name + "=";
        for (const auto& entry : environment) {
            if (entry.starts_with(prefix)) {
                return entry.substr(prefix.size());
            }
        }
        return std::nullopt;
    };
    lookup.accountHome = [user] { return accountHome(user); };
    // Resolved, as this process's own data folder is, so that a home reached through a link
    // names one folder.
    return platform::resolvedPath(AppPaths::defaultPaths(lookup).root.lexically_normal().string());
}

bool applicationProcessRuns(const AppPaths& paths) {
    const platform::ProcessTable processes;
    const fs::path ours = platform::resolvedPath(paths.root.lexically_normal().string());
    for (const int pid : processes.processIDs()) {
        if (pid == ::getpid()) {
            continue;
        }
        const auto executable = processes.executablePath(pid);
        if (!executable || fs::path(*executable).filename() != applicationProgram) {
            continue;
        }
        const auto owner = processes.owner(pid);
        if (!owner || *owner != ::geteuid()) {
            continue;
        }
        const auto environment = processes.startEnvironment(pid);
        // An unreadable environment counts as a match, so doubt is answered with yes.
        if (!environment || dataFolderOf(*environment, *owner) == ours) {
            return true;
        }
    }
    return false;
}

} // namespace

bool desktopApplicationRuns(const AppPaths& paths) {
    return InstanceSocket::answers(InstanceSocket::path()) || applicationProcessRuns(paths);
}

} // namespace orvane::cli
