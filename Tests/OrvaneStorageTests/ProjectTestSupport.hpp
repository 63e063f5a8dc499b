#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane::testing {

// Sets the modification date of `path` itself (a link's own) to `daysAgo` days before `now`;
// negative days lie in the future.
inline void dateEntry(const std::filesystem::path& path, Date now, double daysAgo) {
    const double when = now.secondsSince1970 - daysAgo * 86'400;
    const double whole = std::floor(when);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(whole);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((when - whole) * 1e9);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The same for `folder` and everything under it, deepest first, so that no later change
// moves a folder's date again.
inline void dateTree(const std::filesystem::path& folder, Date now, double daysAgo) {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        entries.push_back(entry.path());
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        dateEntry(*it, now, daysAgo);
    }
    dateEntry(folder, now, daysAgo);
}

} // namespace orvane::testing
