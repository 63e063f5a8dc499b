/*
 * Estimates when each application last ran from the timestamps on its files. The public function
 * picks a reader by the kind of installation: flatpak, snap, or the access times of the
 * executables for the rest. The readers pass optional dates between them, where an empty one means
 * no evidence, and only a filled result enters the map. File system failures arrive as error codes
 * or return values, so an unreadable place adds nothing and the run goes on.
 */
#include "OrvaneStorage/Evidence/ApplicationLastUsed.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/HomeFolder.hpp"

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// How far and how much of a data folder is read for its latest change: the places an
// application writes on each start (its settings, caches and state) lie near the top.
constexpr int dataFolderDepth = 4;
constexpr int dataFolderEntries = 4096;

// Folds one more timestamp into a running maximum; an empty `latest` takes whatever comes first.
void keepLater(std::optional<Date>& latest, std::int64_t seconds) {
    const Date date(static_cast<double>(seconds));
    if (!latest || date > *latest) {
        latest = date;
    }
}

// The executables whose access times tell when the application last ran.
std::vector<std::string> executables(const InstalledApp& app) {
    std::vector<std::string> paths;
    if (app.path.ends_with(".desktop")) {
        for (const BundleComponent& component : app.components) {
            // The entry's own file is left out: its access time would tell of the entry being
            // read, not of a program starting.
            if (component.path != app.path) {
                paths.push_back(component.path);
            }
        }
        return paths;
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(app.path + "/Contents/MacOS", error);
    // A missing folder sets `error` in the constructor, so the body is never entered and the list
    // stays empty; a failed increment ends the loop with what was gathered so far.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        paths.push_back(entries->path().string());
    }
    return paths;
}

// `stat` follows links, so a linked program is judged by its target. `after` is an exclusive
// bound: with 1000, an access at 1000 is dropped and one at 1001 counts.
std::optional<Date> latestAccess(const std::vector<std::string>& paths,
                                 std::optional<std::int64_t> after = std::nullopt) {
    std::optional<Date> latest;
    for (const std::string& path : paths) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0 || (after && status.st_atim.tv_sec <= *after)) {
            continue;
        }
        keepLater(latest, status.st_atim.tv_sec);
    }
    return latest;
}

// The latest modification of `folder` and what lies within its first levels, links not
// followed; nothing when it is not there.
std::optional<Date> latestChange(const std::string& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    std::optional<Date> latest;
    keepLater(latest, status.st_mtim.tv_sec);
    std::error_code error;
    std::filesystem::recursive_directory_iterator entries(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    int seen = 0;
    // Entries count towards the limit even when their `lstat` fails, so the walk is bounded
    // whatever it meets.
    for (; !error && entries != std::filesystem::recursive_directory_iterator() &&
           seen < dataFolderEntries;
         entries.increment(error), ++seen) {
        if (::lstat(entries->path().c_str(), &status) == 0) {
            keepLater(latest, status.st_mtim.tv_sec);
        }
        // Direct children have depth 0, so a directory at depth 3 is still dated but not opened (3
        // + 1 >= 4). This must happen before the increment, which is what would descend.
        if (entries.depth() + 1 >= dataFolderDepth) {
            entries.disable_recursion_pending();
        }
    }
    return latest;
}

// An empty side gives way to the other, so the result is empty only when both are.
std::optional<Date> later(std::optional<Date> one, std::optional<Date> other) {
    if (!one) {
        return other;
    }
    if (!other) {
        return one;
    }
    return *one > *other ? one : other;
}

std::optional<Date> flatpakLastUsed(const AppInstallation& flatpak, const std::string& home) {
    // The deployment's "deploy" file is written when it is deployed: what read its programs
    // before then was the update itself.
    const std::string deployed = flatpak.location + "/current/active";
    std::optional<Date> latest;
    struct stat status {};
    // Without a readable "deploy" file there is no moment to measure from, so the programs are
    // ignored and only the data folder counts.
    if (::stat((deployed + "/deploy").c_str(), &status) == 0) {
        std::vector<std::string> programs;
        std::error_code error;
        std::filesystem::directory_iterator entries(deployed + "/files/bin", error);
        for (; !error && entries != std::filesystem::directory_iterator();
             entries.increment(error)) {
            programs.push_back(entries->path().string());
        }
        latest = latestAccess(programs, status.st_mtim.tv_sec);
    }
    return later(latest, latestChange(PathUtil::join(home, ".var/app/" + flatpak.name)));
}

std::optional<Date> snapLastUsed(const AppInstallation& snap, const std::string& home) {
    const std::string data = PathUtil::join(home, "snap/" + snap.name);
    // The revision the system runs, as its "current" link names it.
    std::string revision = "current";
    char target[256];
    if (const ssize_t length = ::readlink(snap.location.c_str(), target, sizeof target - 1);
        length > 0) {
        // `readlink` writes no terminating null, so the text is built from the returned length.
        const std::string named(target, static_cast<std::size_t>(length));
        // Keeps what follows the last slash: "/a/b/42" gives "42". For a bare "42", `rfind`
        // returns `npos`, and `npos + 1` wraps to 0, which keeps the whole text.
        revision = named.substr(named.rfind('/') + 1);
    }
    return later(latestChange(data + "/" + revision), latestChange(data + "/common"));
}

} // namespace

std::map<std::string, Date> applicationLastUsed(const std::vector<InstalledApp>& apps,
                                                const std::string& home) {
    std::map<std::string, Date> lastUsed;
    for (const InstalledApp& app : apps) {
        std::optional<Date> latest;
        if (app.installation && app.installation->kind == AppInstallKind::flatpak) {
            latest = flatpakLastUsed(*app.installation, home);
        } else if (app.installation && app.installation->kind == AppInstallKind::snap) {
            latest = snapLastUsed(*app.installation, home);
        } else {
            latest = latestAccess(executables(app));
        }
        // No entry is written for an unknown date, so a caller can tell "unknown" from "long ago".
        if (latest) {
            lastUsed.insert_or_assign(app.path, *latest);
        }
    }
    return lastUsed;
}

std::map<std::string, Date> applicationLastUsed(const std::vector<InstalledApp>& apps) {
    return applicationLastUsed(apps, platform::homeFolder());
}

} // namespace orvane
