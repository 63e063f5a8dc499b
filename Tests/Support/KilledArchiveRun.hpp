#pragma once

#include "OrvaneStorage/Archive/ArchivePhase.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

// Runs `run` in a forked child that is killed (SIGKILL, as kill -9) at its first progress
// report of `phase`: the run ends there, with its working item made and half written, as a
// killed archive or extraction leaves it. No hook of the programs is involved.
inline void killedAt(ZrkArchive::Phase phase,
                     const std::function<void(const ZrkArchive::Progress&)>& run) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            run([phase](ZrkArchive::Phase reported, std::int64_t, std::int64_t) {
                if (reported == phase) {
                    ::raise(SIGKILL);
                }
            });
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// The names of the archive runs' working items in `folder`.
inline std::vector<std::string> workItems(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (ZrkArchive::isWorkName(entry.path().filename().string())) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

} // namespace orvane::testing
