/*
 * Resolves a command word to a program path by walking a colon-separated list of folders, which a
 * caller may take from commandSearchPath() or supply itself.
 */
#include "Platform/CommandSearch.hpp"

#include <cstdlib>
#include <sys/stat.h>

namespace orvane::platform {

std::string commandSearchPath() {
    const char* searchPath = std::getenv("PATH");
    return searchPath != nullptr ? searchPath : "/usr/local/bin:/usr/bin:/bin";
}

std::optional<std::string> programOfCommand(const std::string& command, std::string_view searchPath,
                                            const std::filesystem::path& root) {
    if (command.empty()) {
        return std::nullopt;
    }
    if (command.find('/') != std::string::npos) {
        return command;
    }
    while (!searchPath.empty()) {
        const std::size_t end = std::min(searchPath.find(':'), searchPath.size());
        const std::filesystem::path folder(searchPath.substr(0, end));
        // The last folder has no colon, so the cut is capped: "/usr/bin:/bin" loses 9 characters,
        // then the remaining 4.
        searchPath.remove_prefix(std::min(end + 1, searchPath.size()));
        // A relative entry names the current folder, which is no place a launcher looks.
        if (!folder.is_absolute()) {
            continue;
        }
        const std::filesystem::path candidate = folder / command;
        // Joining an absolute path would replace `root`, hence the relative form: with root
        // "/mnt", "/usr/bin/env" is examined at "/mnt/usr/bin/env" but returned without "/mnt".
        const std::string onDisk = (root / candidate.relative_path()).string();
        struct stat status {};
        if (::stat(onDisk.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            return candidate.string();
        }
    }
    return std::nullopt;
}

} // namespace orvane::platform
