/*
 * Finds the running user's home, as named and with links resolved, and compares a given folder
 * with both. Nothing is cached, so each call looks at the environment afresh.
 */
#include "Platform/HomeFolder.hpp"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace orvane::platform {

namespace {

std::string withoutTrailingSlashes(std::string path) {
    // Stops at one character, so that "/" stays while "/home/a//" becomes "/home/a".
    while (path.size() > 1 && path.ends_with('/')) {
        path.pop_back();
    }
    return path;
}

} // namespace

std::string namedHomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return withoutTrailingSlashes(home);
    }
    if (const passwd* entry = ::getpwuid(::geteuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return withoutTrailingSlashes(entry->pw_dir);
    }
    return "/";
}

std::string resolvedPath(std::string_view path) {
    std::error_code error;
    std::string resolved = std::filesystem::weakly_canonical(std::string(path), error).string();
    // A result that is not absolute counts as a failure too, and the caller gets its own path
    // back.
    if (error || !resolved.starts_with('/')) {
        return std::string(path);
    }
    return withoutTrailingSlashes(std::move(resolved));
}

std::string homeFolder() {
    return resolvedPath(namedHomeFolder());
}

bool isRunningUsersHome(std::string_view home) {
    const std::string given = withoutTrailingSlashes(std::string(home));
    return given == namedHomeFolder() || given == homeFolder();
}

} // namespace orvane::platform
