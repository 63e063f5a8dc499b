#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Runs a system tool as a child process with a time-out and hands back its status and
// standard output: the one way the probes run a tool. Never throws.
//
// The tool runs without a shell, with standard input and standard error on /dev/null, as
// the leader of its own process group. At the time-out the group gets SIGTERM and, two
// seconds later, SIGKILL; a helper it started that keeps the output pipe open cannot hold
// the caller; at most `outputLimit` bytes of output are kept and the rest is drained.
class Tool {
public:
    struct Result {
        // The exit status, or the number of the signal that ended the tool; never 0 for
        // a run that reached its time-out.
        std::int32_t status = 0;
        // Standard output with invalid UTF-8 replaced by U+FFFD.
        std::string output;
        bool timedOut = false;
        // True when output beyond `outputLimit` was thrown away.
        bool outputTruncated = false;
    };

    static constexpr std::size_t outputLimit = 16 * 1024 * 1024;

    // Absent when `executable` is not an executable regular file, when it cannot be
    // started, or when no status can be had. A time-out of NaN or below zero counts as 0.
    static std::optional<Result> run(const std::filesystem::path& executable,
                                     const std::vector<std::string>& arguments,
                                     double timeoutSeconds);

    // Whether `path` names a regular file this process may execute.
    static bool isExecutable(const std::filesystem::path& path);
};

} // namespace orvane
