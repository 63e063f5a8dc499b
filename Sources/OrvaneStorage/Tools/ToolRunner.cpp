/*
 * Finds a command-line tool in an ordered list of folders and runs it in a controlled environment.
 * The list is built once, system places first and the user's own folders after them, and both the
 * lookup and the default PATH read it, so helpers that a tool starts by name are searched for in
 * the same folders. A run goes from lookup to environment to child process to repaired text. A
 * tool that is not found and an exception on the way both come back as nothing, while a tool that
 * ran and failed comes back with a nonzero status.
 */
#include "OrvaneStorage/Tools/ToolRunner.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/HomeFolder.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

// stat follows links, so a link to a program counts. The regular-file test is needed because
// folders usually carry the execute bit too.
bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string>
environmentEntries(const std::optional<std::map<std::string, std::string>>& given,
                   const std::vector<std::string>& folders) {
    std::map<std::string, std::string> variables;
    // An empty map that was given differs from none: the tool then gets no PATH or HOME, just the
    // Homebrew variable.
    if (given) {
        variables = *given;
    } else {
        std::string path;
        for (const std::string& folder : folders) {
            if (!path.empty()) {
                path += ':';
            }
            path += folder;
        }
        variables = {{"PATH", path}, {"HOME", platform::homeFolder()}, {"LANG", "en_US.UTF-8"}};
    }
    // Erased and made anew rather than assigned: GCC 12 misjudges that assignment (-Wrestrict).
    variables.erase("HOMEBREW_NO_AUTO_UPDATE");
    // emplace leaves an existing key alone, so the erase before it is what makes "1" win over a
    // caller's value.
    variables.emplace("HOMEBREW_NO_AUTO_UPDATE", "1");
    std::vector<std::string> entries;
    entries.reserve(variables.size());
    for (const auto& [name, value] : variables) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The numbers of a version name ("v20.11.1" gives 20, 11, 1).
std::vector<long> versionNumbers(std::string_view name) {
    std::vector<long> numbers;
    // -1 means that no number is being read, which keeps 0 a real number: "v0.9" gives 0, 9.
    long current = -1;
    for (const char letter : name) {
        if (letter >= '0' && letter <= '9') {
            current = (current < 0 ? 0 : current * 10) + (letter - '0');
            // The cap stops a long run of digits from growing until it overflows.
            if (current > 1'000'000'000) {
                current = 1'000'000'000;
            }
        } else if (current >= 0) {
            numbers.push_back(current);
            current = -1;
        }
    }
    // A number at the very end has no later letter to close it, as the last 1 of "v20.11.1".
    if (current >= 0) {
        numbers.push_back(current);
    }
    return numbers;
}

// Whether version name `a` is newer than `b`; equal numbers order by name.
bool newerVersion(const std::string& a, const std::string& b) {
    const auto numbersA = versionNumbers(a);
    const auto numbersB = versionNumbers(b);
    if (numbersA != numbersB) {
        // The lists compare number by number, so 20, 11, 1 is newer than 9, 9, 0, although as text
        // "v9.9.0" would come last.
        return numbersA > numbersB;
    }
    return a < b;
}

} // namespace

const std::vector<std::string>& ToolRunner::namedFolders() {
    static const std::vector<std::string> folders = {
        "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"};
    return folders;
}

ToolRunner ToolRunner::standard() {
    return forHome(platform::homeFolder());
}

ToolRunner ToolRunner::forHome(std::string_view home) {
    std::vector<std::string> folders = platform::PlaceMap::forHome(home).folders(namedFolders());
    for (std::string& folder : userFolders(home)) {
        folders.push_back(std::move(folder));
    }
    return ToolRunner(std::move(folders));
}

std::vector<std::string> ToolRunner::userFolders(std::string_view home) {
    std::vector<std::string> folders{PathUtil::join(home, ".local/bin")};
    std::vector<std::string> versions;
    std::error_code error;
    const std::string nodes = PathUtil::join(home, ".nvm/versions/node");
    // Without nvm the folder cannot be opened, `error` is set and the loop does not run;
    // `versions` stays empty and only "~/.local/bin" is returned.
    for (std::filesystem::directory_iterator entries(nodes, error), end; !error && entries != end;
         entries.increment(error)) {
        versions.push_back(entries->path().filename().string());
    }
    std::sort(versions.begin(), versions.end(),
              [](const std::string& a, const std::string& b) { return newerVersion(a, b); });
    for (const std::string& version : versions) {
        folders.push_back(PathUtil::join(nodes, version + "/bin"));
    }
    return folders;
}

ToolRunner::ToolRunner(std::vector<std::string> folders) : folders_(std::move(folders)) {}

std::optional<std::string> ToolRunner::locate(std::string_view tool) const {
    if (tool.find('/') != std::string_view::npos) {
        std::string path(tool);
        return isExecutableFile(path) ? std::optional(path) : std::nullopt;
    }
    // These would join to a folder rather than to a file in it.
    if (tool.empty() || tool == "." || tool == "..") {
        return std::nullopt;
    }
    for (const std::string& folder : folders_) {
        std::string path = PathUtil::join(folder, tool);
        if (isExecutableFile(path)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<ToolRunner::Output>
ToolRunner::run(std::string_view tool, const std::vector<std::string>& arguments, double timeout,
                const std::optional<std::map<std::string, std::string>>& environment) const {
    const std::optional<std::string> path = locate(tool);
    if (!path) {
        return std::nullopt;
    }
    try {
        platform::RunOptions options;
        options.environment = environmentEntries(environment, folders_);
        options.workingDirectory = "/";
        options.gracePeriod = std::chrono::seconds(3);
        options.drainAfterExit = std::chrono::seconds(2);
        const platform::RunResult ran =
            platform::run(*path, arguments, platform::durationFromSeconds(timeout), options);
        Output output;
        // A status that was lost (something else reaped the child) is no success either.
        output.status = ran.termination ? ran.termination->status : -1;
        output.timedOut = ran.timedOut;
        // A tool that catches SIGTERM and exits with 0 lands here; a status that is already
        // nonzero is kept, including the -1 of a lost one.
        if (ran.timedOut && output.status == 0) {
            // It ended only because it was asked to: that is no success.
            output.status = SIGTERM;
        }
        output.stdout = repairedUTF8(ran.standardOutput);
        output.stderr = repairedUTF8(ran.standardError);
        return output;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace orvane
