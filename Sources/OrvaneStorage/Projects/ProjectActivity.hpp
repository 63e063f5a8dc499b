#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Projects/ReinstallCost.hpp"

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// How long ago the software project that holds a rebuildable folder was last worked on,
// from the dates of its version-control files and of its own files; the rebuildable
// folders inside it do not count. Nothing is walked recursively.
//
// One object serves one home folder (the climb to a ".git" folder never goes above it)
// for as long as its owner keeps it, typically the process's storage side. A measurement
// is cached per project for 300 seconds, so a list of proposals that share a project reads
// its dates once. Any thread may call it; the lock guards only the cache, never the file
// system reads, so two threads may measure one project at once and the later store wins.
class ProjectActivity {
public:
    // Folder names that count as rebuildable contents of a project.
    static constexpr std::array<std::string_view, 16> dependencyNames{
        "node_modules", ".venv", "venv",        ".build",       "build",   "dist",
        "target",       "Pods",  ".next",       ".nuxt",        ".gradle", "DerivedData",
        "__pycache__",  ".tox",  ".mypy_cache", ".pytest_cache"};

    // Whether the folder holds ".git" or one of the usual project files.
    static bool
    isProject(std::string_view path,
              const ReinstallCost::FileExists& fileExists = ReinstallCost::fileExistsOnDisk);

    explicit ProjectActivity(std::string home);

    // Whole days from the project's latest usable date to `now` (never negative), for the
    // project that holds the folder `dependency`; none when no date could be read, and
    // nothing is cached then. Dates more than a day after `now` are ignored.
    std::optional<int> daysSinceActive(std::string_view dependency, Date now);

private:
    struct Measurement {
        int days = 0;
        Date at;
    };

    std::optional<Date> latestWork(const std::string& project, Date now) const;

    std::string home_;
    std::mutex lock_;
    std::map<std::string, Measurement, std::less<>> cache_;
};

} // namespace orvane
