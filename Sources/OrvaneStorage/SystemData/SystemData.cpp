/*
 * Lists the system-wide folders that count as System Data, measures the items in them and decides
 * which of them may be removed. A fixed table is translated once per process into places on this
 * platform, and areas adds the swap files of the moment; scanning and validation both start from
 * that list. scan asks a RemovalChecker about its items, so the listing and a later removal
 * request follow the same rules. Paths stay without the root until the disk is touched, because
 * the rules compare them with area paths as plain text.
 */
#include "OrvaneStorage/SystemData/SystemData.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "Platform/AsciiCase.hpp"
#include "Platform/DirectoryStream.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/PlaceMap.hpp"
#include "Platform/SwapTable.hpp"
#include "Platform/SystemCalls.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/SystemManagedNames.hpp"
#include "Platform/TableDirectoryStream.hpp"
#include "Platform/UnchangeableFlag.hpp"

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unordered_set>

namespace orvane::SystemData {
namespace {

constexpr std::int64_t singleItemBudget = 2'000'000;
constexpr std::size_t swapTableCap = 1024 * 1024;

// The folders as the other platform names them; each becomes its places here.
const std::vector<Area>& namedAreas() {
    // The two flags are perChild (each entry of the folder is an item of its own) and removable.
    // The order matters beyond display: when two entries lead to the same place, fixedAreas keeps
    // the description and flags of the first.
    static const std::vector<Area> areas = {
        {"/private/var/db/diagnostics",
         "unified log archive (what the log viewer shows); the system keeps writing new logs", true,
         true},
        {"/private/var/db/uuidtext", "text tables for the unified log; rebuilt as logs are written",
         false, true},
        {"/private/var/log", "system log folder", true, true},
        {"/private/var/tmp", "system temporary folder that survives restarts", true, true},
        {"/private/tmp", "system temporary folder emptied at restart", true, true},
        {"/Library/Caches", "system-wide cache folder", true, true},
        {"/Library/Logs", "system-wide log folder", true, true},
        {"/Library/Logs/DiagnosticReports", "crash and diagnostic reports of all users", false,
         true},
        {"/Library/Updates", "downloaded system and app updates", true, true},
        {"/private/var/db/systemstats", "power and performance statistics collected by the system",
         false, true},
        {"/private/var/db/analyticsd", "usage analytics collected by the system", false, true},
        {"/private/var/db/oah", "Rosetta translation cache; rebuilt when an Intel app starts",
         false, true},
        {"/private/var/vm", "swap files and the sleep image; the system manages and recreates them",
         true, false},
        {"/System/Library/AssetsV2",
         "downloadable system assets (voices, fonts, dictation models); the system manages them",
         true, false},
        {"/private/var/db/Spotlight-V100", "Spotlight search index", false, false},
        {"/Library/Application Support", "/var/lib data of a system service", true, true},
        {"/Library/LaunchAgents", "start-up items for all users", true, true},
        {"/Library/LaunchDaemons", "services (run as root)", true, true},
        {"/Applications", "installed applications", true, true},
        {"/Users/Shared", "folder shared by all accounts", true, true},
    };
    return areas;
}

// Must equal the path in the table above, since areas recognises the swap entry by this exact
// text.
constexpr std::string_view virtualMemoryFolder = "/private/var/vm";
constexpr std::string_view sharedFolder = "/Users/Shared";
constexpr std::string_view productName = "Kestrin";
// The product's own services (the system helper and the charge daemon): stopping the helper's
// unit to move it would stop the helper in the middle of the request.
constexpr std::string_view productLabelPrefix = "ltd.vorn.kestrin.";

// The places here of one named folder; the named path itself when it has none. Places in
// a home folder are left out: System Data lies outside every home folder.
std::vector<std::string> placesHere(const std::string& named) {
    // Built on the first call for the user running then, and kept for the life of the process.
    static const platform::PlaceMap map = platform::PlaceMap::forRunningUser();
    std::vector<std::string> places = map.linuxPlaces(named);
    // With a home of "/" every place would lie inside it and the filter would drop them all, so it
    // is skipped.
    if (map.home() != "/") {
        std::erase_if(places, [](const std::string& place) {
            return PathUtil::isSameOrInside(place, map.home());
        });
    }
    // Also taken when the home filter removed every place, so the result is never empty.
    if (places.empty()) {
        places.push_back(named);
    }
    return places;
}

// Repeated places are kept; the lists built from this are only searched, so a duplicate changes
// nothing.
std::vector<std::string> placesOfAll(std::initializer_list<const char*> named) {
    std::vector<std::string> places;
    for (const char* path : named) {
        for (std::string& place : placesHere(path)) {
            places.push_back(std::move(place));
        }
    }
    return places;
}

// The fixed areas here, in order, each place once; the swap-file folder keeps its named
// path as a marker for the swap files listed at the time.
const std::vector<Area>& fixedAreas() {
    static const std::vector<Area> areas = [] {
        std::vector<Area> result;
        std::unordered_set<std::string> seen;
        for (const Area& named : namedAreas()) {
            for (std::string& place : placesHere(named.path)) {
                // insert copies the string, so place can still be moved into the area below.
                if (!seen.insert(place).second) {
                    continue;
                }
                // Listed whole and not removable: its contents go through the package manager's
                // command. The false flag also makes validation refuse single files in it, even
                // though a removable area may enclose it.
                if (place == packageDownloads) {
                    result.push_back(
                        {std::move(place), std::string(packageDownloadsTitle), false, false});
                } else {
                    result.push_back(
                        {std::move(place), named.description, named.perChild, named.removable});
                }
            }
        }
        return result;
    }();
    return areas;
}

// The areas whose items are named after their vendor.
const std::vector<std::string>& vendorAreas() {
    static const std::vector<std::string> places = placesOfAll(
        {"/Library/Application Support", "/Library/LaunchAgents", "/Library/LaunchDaemons",
         "/Applications", "/Library/Caches", "/Library/Logs"});
    return places;
}

// The product's own system support folder and shared configuration folder, under both
// their names.
const std::vector<std::string>& productFolders() {
    static const std::vector<std::string> places = [] {
        // The named paths are kept beside their translated places, so a path spelled either way is
        // recognised.
        std::vector<std::string> result = {"/Library/Application Support/Kestrin",
                                           "/Users/Shared/Kestrin"};
        for (std::string& place :
             placesOfAll({"/Library/Application Support/Kestrin", "/Users/Shared/Kestrin"})) {
            result.push_back(std::move(place));
        }
        return result;
    }();
    return places;
}

using platform::DirectoryStream;

// The areas whose packages keep a service's state in a folder of their own.
const std::vector<std::string>& packageStateFolders() {
    // Compared as text with the path of the area chosen in validation, so these must be spelled as
    // areas returns them.
    static const std::vector<std::string> places = {"/var/lib", "/etc/systemd/system",
                                                    "/etc/systemd/user", "/etc/xdg/autostart"};
    return places;
}

// The folders of launch jobs, where the product's services are named by their label.
const std::vector<std::string>& jobFolders() {
    static const std::vector<std::string> places =
        placesOfAll({"/Library/LaunchAgents", "/Library/LaunchDaemons"});
    return places;
}

// The package that owns `path` or something below it.
std::optional<std::string> packageOwning(std::string_view path,
                                         const platform::InstalledPackageFiles& packages) {
    // Looks for the path itself first, then for a listed path within the bounds of its subtree. A
    // folder that no package lists by name is thus still owned when a package file lies somewhere
    // below it.
    if (auto owner = packages.ownerOf(path)) {
        return owner;
    }
    const auto below = PathUtil::subtreeRange(path);
    return below ? packages.firstOwnerBetween(below->after, below->before) : std::nullopt;
}

bool contains(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

std::string rooted(std::string_view root, std::string_view path) {
    // Plain joining: the path brings the slash, so root must not end in one. "/tmp/r" and
    // "/var/log" give "/tmp/r/var/log".
    return std::string(root) + std::string(path);
}

// The names in a folder in byte order (the code-point order of UTF-8), "." and ".." left
// out; empty when it cannot be listed.
std::vector<std::string> sortedNames(const std::string& folder) {
    std::vector<std::string> names;
    const DirectoryStream stream(::opendir(folder.c_str()));
    if (!stream) {
        return names;
    }
    // A read error ends the loop just as the end of the folder does, leaving the names read so
    // far.
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::int64_t allocatedBytes(const struct stat& status) {
    // Blocks are units of 512 bytes whatever the file system's own block size; the product is
    // formed as a double and saturates instead of overflowing.
    return saturatingInt64(static_cast<double>(status.st_blocks) * 512.0);
}

std::int64_t wholeDaysSince(Date now, const struct stat& status) {
    const double seconds =
        std::trunc(now.secondsSince1970 - static_cast<double>(status.st_mtim.tv_sec));
    // 200,000 seconds give 2 days, as the division drops the remainder. A modification time in the
    // future gives a negative age, which becomes 0.
    return std::max<std::int64_t>(saturatingInt64(seconds) / 86'400, 0);
}

} // namespace

std::vector<Area> areas(std::string_view root) {
    std::vector<Area> result;
    std::unordered_set<std::string> seen;
    for (const Area& area : fixedAreas()) {
        // The swap files take the position of their marker, and the marker itself is never
        // returned.
        if (area.path != virtualMemoryFolder) {
            if (seen.insert(area.path).second) {
                result.push_back(area);
            }
            continue;
        }
        // Read on each call, because swap can be switched on or off while the process runs. An
        // unreadable table is treated as empty text, not as a failure.
        const std::optional<std::string> table =
            platform::SystemFiles::read(rooted(root, platform::SwapTable::path),
                                        platform::SystemFiles::placedFile(swapTableCap));
        for (std::string& file : platform::SwapTable::swapFiles(table.value_or(""))) {
            if (seen.insert(file).second) {
                // A swap file is one item of its own, which the system manages.
                result.push_back({std::move(file), area.description, false, area.removable});
            }
        }
    }
    return result;
}

// Walks the tree with its own stack of pending folders instead of recursion, so a deep tree cannot
// exhaust the call stack. Failures are not reported: what cannot be read is left out, which makes
// the result a lower bound.
Measured measure(std::string_view path, std::int64_t& budget,
                 const std::vector<std::string>& listedApart) {
    const std::string top(path);
    struct stat status {};
    if (::lstat(top.c_str(), &status) != 0) {
        return {};
    }
    // Anything but a folder, a symbolic link included, counts as one file with its own blocks and
    // takes nothing from the budget.
    if (!S_ISDIR(status.st_mode)) {
        return {allocatedBytes(status), 1};
    }
    // A folder with another file system mounted on it reports a different device, so it is left
    // out below together with its contents.
    const dev_t device = status.st_dev;
    const auto& calls = *platform::SystemCalls::shared();
    // Folders add their own blocks to the bytes but are not counted as files.
    Measured measured{allocatedBytes(status), 0};
    std::vector<std::string> pending = {top};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        // The folders still pending are dropped unread; their own blocks were already added when
        // they were pushed.
        if (budget <= 0) {
            continue;
        }
        // O_NOFOLLOW and O_DIRECTORY make the open fail if the folder has been replaced by a link
        // or a file since it was listed.
        const platform::FileDescriptor fd(
            ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd) {
            continue;
        }
        // The stream gets a duplicate descriptor, because fd itself is still needed for the
        // fstatat calls while the stream is read.
        const platform::TableDirectoryStream stream(calls, calls.dup(fd.get()));
        if (!stream) {
            continue;
        }
        while (const dirent* entry = ::readdir(stream.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            // Taken before any check, so skipped entries cost too. The budget is tested only
            // between folders and can fall below zero: with 10 left, a folder of 50 entries is
            // read to its end and leaves -40.
            --budget;
            struct stat child {};
            if (::fstatat(fd.get(), entry->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0 ||
                child.st_dev != device) {
                continue;
            }
            if (S_ISDIR(child.st_mode)) {
                std::string inner = PathUtil::join(folder, name);
                // Only folders met below the top are compared. The top itself is not, so an area
                // listed whole is still measured although scan puts its path in this list.
                if (contains(listedApart, inner)) {
                    continue;
                }
                measured.bytes = saturatingAdd(measured.bytes, allocatedBytes(child));
                pending.push_back(std::move(inner));
            } else {
                measured.bytes = saturatingAdd(measured.bytes, allocatedBytes(child));
                ++measured.files;
            }
        }
    }
    return measured;
}

std::int64_t sizeOnDisk(std::string_view path) {
    std::int64_t budget = singleItemBudget;
    return measure(path, budget).bytes;
}

std::vector<Item> scan(std::string_view root, std::int64_t minBytes, Date now,
                       std::int64_t entryBudget) {
    std::vector<Item> items;
    // What removal would refuse is not called removable here either; an area listed whole
    // keeps its own flag.
    RemovalChecker removals{std::string(root)};
    // validate answers isAreaItself for an area listed whole, which says nothing against its flag,
    // so that one refusal is ignored. The call can trigger the reading of the package lists, which
    // is why it comes last in the test that sets removable.
    const auto refused = [&removals](const std::string& path) {
        const auto refusal = removals.refusal(path);
        return refusal && refusal->refusalCase() != Refusal::Case::isAreaItself;
    };
    const std::vector<Area> listed = areas(root);
    std::vector<std::string> listedApart;
    for (const Area& area : listed) {
        // measure compares full paths, so the root is added here.
        listedApart.push_back(rooted(root, area.path));
    }
    for (const Area& area : listed) {
        std::vector<std::string> paths;
        if (area.perChild) {
            // A folder that is missing or cannot be listed gives no names and so no items.
            for (const std::string& name : sortedNames(rooted(root, area.path))) {
                if (area.path == sharedFolder && name == productName) {
                    continue; // the product's own shared folder
                }
                paths.push_back(PathUtil::join(area.path, name));
            }
        } else {
            paths.push_back(area.path);
        }
        for (std::string& path : paths) {
            const std::string full = rooted(root, path);
            struct stat status {};
            // A link as an item is skipped, while links inside an item count with their own
            // blocks.
            if (::lstat(full.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) {
                continue;
            }
            // The budget is shared by the whole scan. Once it is spent, a later folder shows only
            // its own blocks and may then fall below minBytes and vanish from the list.
            const Measured measured = measure(full, entryBudget, listedApart);
            if (measured.bytes < minBytes) {
                continue;
            }
            // The product's own folder (its system quarantine) is shown, never offered.
            const bool removable =
                area.removable && !contains(productFolders(), path) && !refused(path);
            // path is moved away here, so the flag has to be worked out before this line.
            items.push_back(Item{std::move(path), measured.bytes, measured.files,
                                 wholeDaysSince(now, status), status.st_uid,
                                 S_ISDIR(status.st_mode), area.description, removable});
        }
    }
    return items;
}

namespace {

using PackageFiles = std::function<const platform::InstalledPackageFiles&()>;

// The package lists come through a function, not as a value, so that a path refused by an earlier
// rule never causes them to be read.
std::variant<Area, Refusal> validateRemovalWith(std::string_view path, std::string_view root,
                                                const PackageFiles& packages);

} // namespace

std::variant<Area, Refusal> validateRemoval(std::string_view path, std::string_view root) {
    return RemovalChecker(std::string(root)).validate(path);
}

std::variant<Area, Refusal> validateRemoval(std::string_view path, std::string_view root,
                                            const platform::InstalledPackageFiles& packages) {
    // Hands out the caller's object by reference, which is enough because the function is only
    // used during this call.
    return validateRemovalWith(
        path, root, [&packages]() -> const auto& { return packages; });
}

std::variant<Area, Refusal> RemovalChecker::validate(std::string_view path) {
    return validateRemovalWith(path, root_, [this]() -> const platform::InstalledPackageFiles& {
        // Filled on first need and then kept, so this checker does not notice packages installed
        // or removed later. The cache has no lock: one checker must not be used from several
        // threads at once.
        if (!packages_) {
            packages_ = platform::InstalledPackageFiles::read(root_);
        }
        return *packages_;
    });
}

std::optional<Refusal> RemovalChecker::refusal(std::string_view path) {
    auto result = validate(path);
    if (auto* refusal = std::get_if<Refusal>(&result)) {
        return std::move(*refusal);
    }
    return std::nullopt;
}

namespace {

// Applies the rules from cheap to costly: the form of the path, the areas, protected names,
// package ownership, and last the item's state on disk. The first rule that fails gives the
// reason, so changing the order changes what the user is told.
std::variant<Area, Refusal> validateRemovalWith(std::string_view path, std::string_view root,
                                                const PackageFiles& packages) {
    // Only the normal form itself: no "." or ".." component, no doubled or trailing slash,
    // no NUL byte anywhere in the text.
    if (const auto normal = PathUtil::normalize(path); !normal || *normal != path || path == "/") {
        return Refusal::notAbsolute();
    }
    const std::vector<Area> all = areas(root);
    const auto isInside = [&](const Area& area) {
        // Strictly inside: the longer length excludes the area's own path.
        return path.size() > area.path.size() && PathUtil::isSameOrInside(path, area.path);
    };
    // Has to come before the choice of an area, or an area nested in a removable one would pass as
    // an ordinary item of the outer area.
    if (std::any_of(all.begin(), all.end(), [&](const Area& area) { return area.path == path; })) {
        return Refusal::isAreaItself();
    }
    const Area* chosen = nullptr;
    // The longest matching path wins, so an item in nested areas is judged by the rules of the
    // innermost removable one.
    for (const Area& area : all) {
        if (area.removable && isInside(area) &&
            (chosen == nullptr || area.path.size() > chosen->path.size())) {
            chosen = &area;
        }
    }
    if (chosen == nullptr) {
        return Refusal::notInRemovableArea();
    }
    // One enclosing area that is not removable is enough to refuse. A file in
    // /var/cache/apt/archives is refused here even when /var/cache is the area chosen above.
    if (std::any_of(all.begin(), all.end(),
                    [&](const Area& area) { return !area.removable && isInside(area); })) {
        return Refusal::notInRemovableArea();
    }
    // For the area /var/cache and the path /var/cache/foo/bar, rest is "foo/bar" and component is
    // "foo". An area of "/" already ends in the slash, so only one character is cut.
    const std::string_view rest = path.substr(chosen->path == "/" ? 1 : chosen->path.size() + 1);
    const std::string component(rest.substr(0, rest.find('/')));
    if (contains(vendorAreas(), chosen->path)) {
        const std::string lower = platform::asciiLowercased(component);
        // Compared in lower case, so "Apple" and "Apple Shared" are refused while "AppleTree"
        // passes. The refusal carries the name as it was spelled.
        if (lower.starts_with("com.apple.") || lower == "apple" || lower.starts_with("apple ")) {
            return Refusal::protectedName(component);
        }
    }
    // Only the first component is joined, so everything at any depth in a product folder is
    // refused with it.
    if (contains(productFolders(), PathUtil::join(chosen->path, component))) {
        return Refusal::protectedName(std::string(productName));
    }
    if (contains(jobFolders(), chosen->path) && component.starts_with(productLabelPrefix)) {
        return Refusal::protectedName(std::string(productName));
    }
    if (platform::isManagedBySystem(chosen->path, component)) {
        return Refusal::managedBySystem(component);
    }
    // The first use of the package lists; everything above is decided without them.
    if (auto owner = packageOwning(path, packages())) {
        return Refusal::ownedByPackage(std::move(*owner));
    }
    // A service's own folder under /var/lib or /etc belongs to its package with everything
    // the service keeps in it (its databases, its state), listed or not.
    if (contains(packageStateFolders(), chosen->path)) {
        // For /var/lib/foo/data/x this asks about /var/lib/foo/data and /var/lib/foo, then stops.
        // The area itself is left out, since a package that lists /var/lib would otherwise block
        // everything in it.
        for (auto folder = PathUtil::parent(path); folder && folder->size() > chosen->path.size();
             folder = PathUtil::parent(*folder)) {
            if (auto owner = packages().ownerOf(*folder)) {
                return Refusal::ownedByPackage(std::move(*owner));
            }
        }
    }
    // From the top down, so that the first problem on the way is the one reported.
    std::size_t end = 0;
    // For /var/log/x the prefixes are /var, /var/log and, once find returns npos, the whole path.
    // The item itself is therefore checked too, while the root in front is not.
    do {
        end = path.find('/', end + 1);
        const std::string prefix = rooted(root, path.substr(0, end));
        struct stat status {};
        // Any lstat failure counts as missing, a denied search permission included.
        if (::lstat(prefix.c_str(), &status) != 0) {
            return Refusal::missing();
        }
        // A link on the way could lead a removal to a place outside the area that was checked.
        if (S_ISLNK(status.st_mode)) {
            return Refusal::symlinkInPath();
        }
    } while (end != std::string_view::npos);
    const std::string parent = PathUtil::parent(path).value_or("/");
    // The parent counts as well, because deleting an entry changes the folder that holds it.
    if (platform::isUnchangeable(rooted(root, path)) ||
        platform::isUnchangeable(rooted(root, parent))) {
        return Refusal::protectedBySystem();
    }
    // Returned as a copy, since chosen points into a list that ends with this call.
    return *chosen;
}

} // namespace

std::optional<Refusal> removalRefusal(std::string_view path, std::string_view root) {
    return RemovalChecker(std::string(root)).refusal(path);
}

std::string notRemovableReason(const std::optional<Refusal>& refusal) {
    // Only the immutable mark has a sentence of its own. Other refusals, and an item with no
    // refusal, share the general one.
    if (refusal && refusal->refusalCase() == Refusal::Case::protectedBySystem) {
        return "Managed by the system: it is marked immutable, so no app can remove it until an "
               "administrator clears that mark.";
    }
    return "Managed by the system or outside what Kestrin may clean: shown for information only.";
}

std::string refusedReason(const Refusal& refusal) {
    switch (refusal.refusalCase()) {
    case Refusal::Case::managedBySystem:
    case Refusal::Case::ownedByPackage:
    case Refusal::Case::protectedName:
        return "Managed by the system: " + refusal.description() + ".";
    // The reasons above name whose the item is; the rest fall back to the general sentences.
    default:
        return notRemovableReason(refusal);
    }
}

} // namespace orvane::SystemData
