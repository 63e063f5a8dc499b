/*
 * Decides which temporary entries a user may see and clean, by ownership, recent change and open
 * files. asSeenBy drives it for a whole listing: it asks isInTemporaryFolder about each item,
 * passes the temporary ones to temporaryHold, then drops the item, keeps it as not removable, or
 * lets it through as it is. Listed paths carry no root, so root is put in front before the file
 * system is touched. Nothing is kept between calls; the set of open files lives for one listing.
 */
#include "OrvaneStorage/SystemData/TemporaryEntryHold.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "Platform/DirectoryStream.hpp"
#include "Platform/PlaceMap.hpp"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace orvane::SystemData {
namespace {

constexpr double recentSeconds = 3600;
// Entries read while looking for a recent change; a larger tree counts as recent.
constexpr int walkBudget = 20'000;

// Whether anything at or below `top` (a full path) changed after `since`, without following
// links; nothing readable beyond the budget counts as a change.
bool changedSince(const std::string& top, double since) {
    // One budget covers the whole tree, not each folder: 20,000 entries are accepted and the next
    // one brings it to -1, which ends the walk as changed. The pending list replaces recursion, so
    // a deep tree cannot exhaust the call stack.
    int budget = walkBudget;
    std::vector<std::string> pending = {top};
    while (!pending.empty()) {
        const std::string path = std::move(pending.back());
        pending.pop_back();
        struct stat status {};
        // With lstat a symbolic link is judged by its own time and is not a directory below, so
        // the walk cannot leave the tree or loop through a link.
        if (::lstat(path.c_str(), &status) != 0) {
            continue;
        }
        // Strictly later, in whole seconds: with now at 10,000 the limit is 6,400, so a time of
        // 6,400 is settled and 6,401 is recent.
        if (static_cast<double>(status.st_mtim.tv_sec) > since) {
            return true;
        }
        if (!S_ISDIR(status.st_mode)) {
            continue;
        }
        const platform::DirectoryStream stream(::opendir(path.c_str()));
        if (!stream) {
            continue;
        }
        while (const dirent* entry = ::readdir(stream.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            // Counted before the entry is queued, so the list of pending paths stays bounded too.
            if (--budget < 0) {
                return true;
            }
            pending.push_back(PathUtil::join(path, name));
        }
    }
    return false;
}

// The entry of a shared temporary folder that `path` lies deeper inside, if any.
std::optional<std::string> sharedEntryHolding(std::string_view path) {
    for (const std::string& folder : platform::PlaceMap::sharedTemporaryFolders()) {
        if (path.size() > folder.size() + 1 && PathUtil::isSameOrInside(path, folder)) {
            // The search starts behind the folder's slash. For folder /tmp and path /tmp/a/b it
            // starts at 5, finds the slash at 6 and yields /tmp/a. For /tmp/a it finds none: the
            // path is the entry itself, and its own owner already decides.
            const std::size_t end = path.find('/', folder.size() + 1);
            if (end != std::string_view::npos) {
                return std::string(path.substr(0, end));
            }
        }
    }
    return std::nullopt;
}

} // namespace

bool isInTemporaryFolder(std::string_view path, const std::optional<std::string>& userTemp) {
    const auto inside = [&](std::string_view folder) {
        // The length test leaves out the folder itself: /tmp is not inside /tmp, but /tmp/a is.
        return path.size() > folder.size() && PathUtil::isSameOrInside(path, folder);
    };
    for (const std::string& folder : platform::PlaceMap::sharedTemporaryFolders()) {
        if (inside(folder)) {
            return true;
        }
    }
    return userTemp && inside(*userTemp);
}

bool isAnotherUsers(std::string_view path, std::string_view root, std::uint32_t viewer) {
    const std::string full = std::string(root) + std::string(path);
    struct stat status {};
    if (::lstat(full.c_str(), &status) != 0 || status.st_uid != viewer) {
        return true;
    }
    // Whatever lies inside another user's entry is theirs too, whoever owns the file itself.
    if (const auto entry = sharedEntryHolding(path)) {
        struct stat entryStatus {};
        const std::string entryPath = std::string(root) + *entry;
        // Viewer 1000 may own /tmp/a/b, yet it counts as another's when /tmp/a belongs to 1001.
        if (::lstat(entryPath.c_str(), &entryStatus) != 0 || entryStatus.st_uid != viewer) {
            return true;
        }
    }
    return false;
}

std::optional<TemporaryHold> temporaryHold(std::string_view path, std::string_view root,
                                           std::uint32_t viewer, Date now,
                                           const std::set<std::string>& open) {
    const std::string full = std::string(root) + std::string(path);
    // Ownership must be tested first: asSeenBy drops an item only on anotherUsers, so reporting a
    // recent change or an open file before it would list another user's entry. It also spares
    // walking their tree.
    if (isAnotherUsers(path, root, viewer)) {
        return TemporaryHold::anotherUsers;
    }
    if (changedSince(full, now.secondsSince1970 - recentSeconds)) {
        return TemporaryHold::changedRecently;
    }
    if (OpenFiles::anyInside(full, open)) {
        return TemporaryHold::open;
    }
    return std::nullopt;
}

std::vector<ViewedItem> asSeenBy(std::vector<Item> items, std::string_view root,
                                 std::uint32_t viewer, Date now,
                                 const std::optional<std::string>& userTemp) {
    std::vector<ViewedItem> seen;
    seen.reserve(items.size());
    std::optional<std::set<std::string>> open;
    for (Item& item : items) {
        std::optional<TemporaryHold> hold;
        if (isInTemporaryFolder(item.path, userTemp)) {
            if (!open) {
                open = OpenFiles::paths();
            }
            hold = temporaryHold(item.path, root, viewer, now, *open);
            // Another user's temporary files are theirs alone, not even listed.
            if (hold == TemporaryHold::anotherUsers) {
                continue;
            }
            // Clearing the flag matters for callers that keep only the item and discard the hold,
            // as systemDataFor does.
            if (hold) {
                item.removable = false;
            }
        }
        seen.push_back(ViewedItem{std::move(item), hold});
    }
    return seen;
}

std::string sentence(TemporaryHold hold) {
    switch (hold) {
    case TemporaryHold::anotherUsers:
        return "Another user's temporary file: only they can clean it.";
    case TemporaryHold::changedRecently:
        // The wording states the value of recentSeconds, so the two must change together.
        return "Changed in the last hour, so a program is still using it: not offered.";
    case TemporaryHold::open:
        return "Open in a running program: not offered.";
    }
    return {};
}

} // namespace orvane::SystemData
