/*
 * Measures a project's age from modification dates. A request maps the rebuildable folder to its
 * parent, looks in the cache, and on a miss collects dates from the nearest ".git" folder and from
 * the project's own entries, keeping the latest plausible one. The cache is the only state that
 * changes, and its lock is released while the disk is read.
 */
#include "OrvaneStorage/Projects/ProjectActivity.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

namespace orvane {

namespace {

constexpr std::array<std::string_view, 15> projectFiles{
    "package.json", "Package.swift", "Cargo.toml",       "pyproject.toml", "requirements.txt",
    "setup.py",     "build.gradle",  "build.gradle.kts", "pom.xml",        "Podfile",
    "go.mod",       "composer.json", "Gemfile",          "Makefile",       "CMakeLists.txt"};

// Paths relative to the ".git" folder; "logs/HEAD" lies one folder deeper.
constexpr std::array<std::string_view, 5> versionControlFiles{"index", "HEAD", "FETCH_HEAD",
                                                              "ORIG_HEAD", "logs/HEAD"};

constexpr std::array<std::string_view, 9> sourceFolders{
    "src", "Sources", "app", "lib", "pages", "components", "Tests", "tests", "scripts"};

// Bounds the work in a large source folder; entries listed after the first 200 are not looked at.
constexpr std::size_t sourceEntriesSeen = 200;
// Counts the project folder itself, so at most five folders above it are tried.
constexpr int versionControlLevels = 6;
constexpr double cacheLifetime = 300;
constexpr double futureAllowance = 86'400;

template <std::size_t Count>
bool contains(const std::array<std::string_view, Count>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The item's own modification date (a link's own, not its target's).
std::optional<Date> modificationDate(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return Date(static_cast<double>(status.st_mtim.tv_sec) +
                static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
}

// Names in listing order, at most `limit`; nothing for a folder that cannot be listed.
std::vector<std::string> entryNames(const std::string& folder, std::size_t limit) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // A listing that fails midway keeps the names already read, so the caller works with a partial
    // list.
    for (; !error && entries != std::filesystem::directory_iterator() && names.size() < limit;
         entries.increment(error)) {
        names.push_back(entries->path().filename().string());
    }
    return names;
}

// The latest date seen that is at most a day after `now`.
class LatestDate {
public:
    explicit LatestDate(Date now) : now_(now) {}

    void see(const std::optional<Date>& date) {
        // An implausible date is passed over rather than clamped, so one file dated far ahead
        // cannot make an idle project look active.
        if (date && (!latest_ || *date > *latest_) &&
            *date <= now_.addingSeconds(futureAllowance)) {
            latest_ = date;
        }
    }
    const std::optional<Date>& latest() const { return latest_; }

private:
    Date now_;
    std::optional<Date> latest_;
};

} // namespace

bool ProjectActivity::isProject(std::string_view path,
                                const ReinstallCost::FileExists& fileExists) {
    // Tested first, so a folder under version control counts even when it holds none of the listed
    // files.
    if (fileExists(PathUtil::join(path, ".git"))) {
        return true;
    }
    return std::any_of(projectFiles.begin(), projectFiles.end(), [&](std::string_view marker) {
        return fileExists(PathUtil::join(path, marker));
    });
}

ProjectActivity::ProjectActivity(std::string home) : home_(std::move(home)) {}

std::optional<int> ProjectActivity::daysSinceActive(std::string_view dependency, Date now) {
    // For "/work/paint/node_modules" the project is "/work/paint", so sibling folders such as
    // "dist" share one cache entry.
    const std::string project = PathUtil::parent(dependency).value_or(std::string(dependency));
    {
        // The inner block ends the lock before the slow file reads; `lock_` is not recursive and
        // is taken again below.
        std::lock_guard guard(lock_);
        const auto cached = cache_.find(project);
        // The stored day count is returned as it was measured, not recomputed for the new `now`.
        if (cached != cache_.end() && now.secondsSince(cached->second.at) < cacheLifetime) {
            return cached->second.days;
        }
    }
    const auto latest = latestWork(project, now);
    if (!latest) {
        return std::nullopt;
    }
    // Part days are cut off: 216,000 seconds is 2.5 days and gives 2. A date slightly ahead of
    // `now` gives 0.
    const int days = std::max(0, static_cast<int>(now.secondsSince(*latest) / 86'400));
    std::lock_guard guard(lock_);
    // Replaces an expired entry, where a plain insert would keep the old one.
    cache_.insert_or_assign(project, Measurement{days, now});
    return days;
}

std::optional<Date> ProjectActivity::latestWork(const std::string& project, Date now) const {
    LatestDate dates(now);

    std::string folder = project;
    for (int level = 0; level < versionControlLevels; ++level) {
        const std::string git = PathUtil::join(folder, ".git");
        // The nearest ".git" ends the climb, so an outer repository's dates are not mixed in.
        if (ReinstallCost::fileExistsOnDisk(git)) {
            for (const auto file : versionControlFiles) {
                dates.see(modificationDate(PathUtil::join(git, file)));
            }
            break;
        }
        const auto parent = PathUtil::parent(folder);
        // Tested after the home folder's own ".git" has been tried. The comparison with the parent
        // stops the loop at a root that is its own parent.
        if (!parent || *parent == folder || folder == home_) {
            break;
        }
        folder = *parent;
    }

    for (const auto& name : entryNames(project, SIZE_MAX)) {
        // A build or an install changes the dates of these folders without anyone working on the
        // project; ".git" was dealt with above.
        if (contains(dependencyNames, name) || name == ".git" || name == ".DS_Store") {
            continue;
        }
        const std::string entry = PathUtil::join(project, name);
        dates.see(modificationDate(entry));
        // A folder's own date does not change when a file in it is edited in place, so the usual
        // source folders are looked into, one level deep.
        if (contains(sourceFolders, name)) {
            for (const auto& inner : entryNames(entry, sourceEntriesSeen)) {
                dates.see(modificationDate(PathUtil::join(entry, inner)));
            }
        }
    }
    return dates.latest();
}

} // namespace orvane
