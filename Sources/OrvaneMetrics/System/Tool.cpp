/*
 * Checks that a path can be executed, runs it with limits on time and output, and turns the
 * outcome into a plain result. Exceptions from the run become an absent result, so callers have
 * one failure path for a tool that gave no status.
 */
#include "OrvaneMetrics/System/Tool.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/ChildProcess.hpp"

#include <chrono>
#include <cmath>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

bool Tool::isExecutable(const std::filesystem::path& path) {
    // The regular-file test is needed because directories also carry execute permission. stat
    // follows symbolic links, so a link to a program passes.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::optional<Tool::Result> Tool::run(const std::filesystem::path& executable,
                                      const std::vector<std::string>& arguments,
                                      double timeoutSeconds) {
    if (!isExecutable(executable)) {
        return std::nullopt;
    }
    try {
        platform::RunOptions options;
        options.standardError = platform::Redirection::nullDevice();
        options.outputLimit = outputLimit;
        options.gracePeriod = std::chrono::seconds(2);
        auto run = platform::run(executable, arguments,
                                 platform::durationFromSeconds(timeoutSeconds), options);
        if (!run.termination) {
            return std::nullopt;
        }
        Result result;
        result.status = run.termination->status;
        // A tool that catches SIGTERM and exits with 0 is reported as 15, so testing the status
        // alone is enough to notice the time-out.
        if (run.timedOut && result.status == 0) {
            // It ended only because it was asked to: that is no success.
            result.status = SIGTERM;
        }
        result.output = repairedUTF8(run.standardOutput);
        result.timedOut = run.timedOut;
        result.outputTruncated = run.discardedOutputBytes > 0;
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace orvane
