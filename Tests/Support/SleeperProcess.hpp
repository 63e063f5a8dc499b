#pragma once
// A process of the test's own to put policies on: a copy of sleep started from a folder
// outside the system folders (the policy engine does not touch system binaries), ended with
// the object.

#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/SharedBootTime.hpp"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace orvane::testing {

class Sleeper {
public:
    explicit Sleeper(const std::filesystem::path& program)
        : child_(program, {"600"},
                 platform::LaunchOptions{std::nullopt, platform::Redirection::nullDevice(),
                                         platform::Redirection::nullDevice(),
                                         platform::Redirection::nullDevice(), false}),
          program_(program) {}

    // Copies sleep to `folder`/sleeper (once) and answers the copy's path.
    static std::filesystem::path programIn(const std::filesystem::path& folder) {
        const auto program = folder / "bin" / "sleeper";
        if (!std::filesystem::exists(program)) {
            std::filesystem::create_directories(program.parent_path());
            std::filesystem::copy_file("/bin/sleep", program);
        }
        return program;
    }

    pid_t pid() const { return child_.pid(); }
    platform::ChildProcess& child() { return child_; }

    ProcessSample sample() const {
        ProcessSample sample;
        sample.identity = {child_.pid(), *platform::stableProcessStartTime(child_.pid())};
        sample.parentPID = ::getpid();
        sample.uid = ::getuid();
        sample.name = "sleeper";
        sample.executablePath = program_.string();
        sample.appName = "sleeper";
        sample.isOwnedByCurrentUser = true;
        return sample;
    }

private:
    platform::ChildProcess child_;
    std::filesystem::path program_;
};

} // namespace orvane::testing
