/*
 * Measures the package manager's download cache and empties it through the package manager's own
 * command. offer decides whether there is anything to propose, and clean runs the tool between two
 * measurements; both use measure, so their figures follow the same counting rules. No state is
 * kept between calls.
 */
#include "OrvaneStorage/SystemData/PackageDownloads.hpp"

#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "Platform/ChildProcess.hpp"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvane::PackageDownloads {

namespace {

// Regular files of one folder, not below it; `onlyPackages` keeps the ".deb" files alone.
// The package manager's lock is never removed.
void addFiles(const std::string& folder, bool onlyPackages, Files& files) {
    // The error_code forms keep the walk from throwing: a folder that cannot be opened adds
    // nothing, and a failure midway keeps what was counted so far.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string path = entry->path().string();
        if ((onlyPackages && !path.ends_with(".deb")) || entry->path().filename() == "lock") {
            continue;
        }
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        // st_blocks counts units of 512 bytes, so 8 blocks add 4096 bytes.
        files.bytes += static_cast<std::int64_t>(status.st_blocks) * 512;
        files.count += 1;
    }
}

// Exit status 100 stays 100, signal 9 becomes 137, and a time-out becomes 1.
int statusOf(const platform::RunResult& result) {
    if (result.timedOut || !result.termination) {
        return 1;
    }
    // A signal ends it as a shell reports it.
    return result.termination->reason == platform::Termination::Reason::exit
               ? result.termination->status
               : 128 + result.termination->status;
}

} // namespace

std::string tool(std::string_view root) {
    return std::string(root) + "/usr/bin/apt-get";
}

const std::vector<std::string>& toolArguments() {
    static const std::vector<std::string> arguments{"clean"};
    return arguments;
}

Files measure(std::string_view root) {
    const std::string folder = std::string(root) + std::string(SystemData::packageDownloads);
    Files files;
    addFiles(folder, true, files);
    // Unfinished downloads need not end in ".deb", so the name filter is off here.
    addFiles(folder + "/partial", false, files);
    return files;
}

std::optional<Files> offer(std::string_view root) {
    if (::access(tool(root).c_str(), X_OK) != 0) {
        return std::nullopt;
    }
    Files files = measure(root);
    // Tests the count, not the bytes, so packages without allocated blocks are still offered.
    if (files.count == 0) {
        return std::nullopt;
    }
    return files;
}

Cleaning clean(std::string_view root) {
    Cleaning cleaning;
    cleaning.before = measure(root);
    const platform::RunResult result = platform::run(tool(root), toolArguments(), toolTimeout);
    cleaning.status = statusOf(result);
    cleaning.output = result.standardOutput + result.standardError;
    cleaning.after = measure(root);
    return cleaning;
}

} // namespace orvane::PackageDownloads
