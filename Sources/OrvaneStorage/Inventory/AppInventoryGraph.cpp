/*
 * Builds the ownership graph by walking library folders, known data folders, group containers and
 * start-up items and deciding which application each path belongs to. The constructor first
 * indexes the applications by identifier, name, signing team and app group, and the walks then
 * look folder and job names up in those indexes, with the first test that matches deciding. A
 * match becomes an owned item with its confidence and evidence. A name that looks like an
 * application's but matches none becomes an orphan, and whatever fits neither leaves no trace in
 * the graph. One builder serves one build: it keeps pointers into the caller's list and gives its
 * graph away at the end.
 */
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/InstalledPackageNames.hpp"
#include "OrvaneStorage/Inventory/Internal/FolderListing.hpp"
#include "OrvaneStorage/Inventory/Internal/InventoryText.hpp"
#include "OrvaneStorage/Inventory/KnownDataFolder.hpp"
#include "OrvaneStorage/Inventory/LaunchJobFile.hpp"
#include "OrvaneStorage/Inventory/RemovedPackages.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unordered_map>

namespace orvane {

namespace {

using Apps = std::vector<const InstalledApp*>;

// One kind of per-user data folder: where it lies below a library, which relation its entries get,
// and the ending that is cut off an entry's name before the name is compared with identifiers.
struct LibraryArea {
    const char* folder;
    OwnershipRelation relation;
    // Empty when entries carry the bare name. An entry without the ending is still judged, under
    // its full name.
    std::string_view suffix;
};

// Row order matters: when two areas map to the same Linux place, the earlier row walks it and
// gives its entries their relation. The count in the type must equal the number of rows, because a
// row left out would be zero-filled and its null folder name used as a string.
constexpr std::array<LibraryArea, 10> libraryAreas{{
    {"Application Support", OwnershipRelation::applicationSupport, ""},
    {"Caches", OwnershipRelation::caches, ""},
    {"Logs", OwnershipRelation::logs, ""},
    {"Saved Application State", OwnershipRelation::savedState, ".savedState"},
    {"HTTPStorages", OwnershipRelation::httpStorages, ".binarycookies"},
    {"WebKit", OwnershipRelation::webKit, ""},
    {"Preferences", OwnershipRelation::preferences, ".plist"},
    {"Containers", OwnershipRelation::container, ""},
    {"Application Scripts", OwnershipRelation::other, ""},
    {"Cookies", OwnershipRelation::other, ".binarycookies"},
}};

// A launch-job folder and what its jobs are written as.
struct JobFolder {
    // An absolute folder path; the jobs are read from directly inside it, not from subfolders.
    std::string path;
    OwnershipRelation relation;
    // Decides both the file ending that walkJobs accepts and how each file is parsed, so it has to
    // fit the folder's real contents.
    LaunchJobFile::Format format;
};

// Adds exactly one slash and normalises nothing, so `folder` should come without a trailing one:
// walkArea compares the resulting paths as plain text with the snap folder and the package
// manager's folders.
std::string join(const std::string& folder, std::string_view name) {
    return folder + "/" + std::string(name);
}

// Keeps the order and any repeats of `apps`, since the result is only shown in evidence sentences.
std::vector<std::string> names(const Apps& apps) {
    std::vector<std::string> result;
    for (const auto* app : apps) {
        result.push_back(app->name);
    }
    return result;
}

// A folder that cannot be listed counts as empty, so a missing area adds nothing. Sorting makes
// the order of the graph's items independent of the order in which the file system returns names.
std::vector<std::string> visibleSortedNames(const std::string& folder) {
    auto listed = folderNames(folder).value_or(std::vector<std::string>{});
    std::erase_if(listed, [](const std::string& name) { return name.starts_with('.'); });
    InventoryText::sortNames(listed);
    return listed;
}

// The lower-cased last part of a reverse-domain identifier of three parts or more when it
// names the application ("net.lutris.Lutris" gives "lutris"), not what kind it is
// ("org.telegram.desktop", "com.spotify.Client").
std::optional<std::string> namingTail(const std::string& identifier) {
    // Compared with the lower-cased tail, so new entries must be lower case too. Words of fewer
    // than four letters need no entry except for clarity, as the length test below drops them
    // anyway.
    static const std::set<std::string, std::less<>> kinds{
        "app", "application", "browser", "client", "desktop", "editor", "gui", "player", "viewer"};
    // Fewer than two dots means fewer than three parts: "org.example" gives nothing. Past this
    // test a dot is certain to exist, which the rfind below relies on.
    if (std::count(identifier.begin(), identifier.end(), '.') < 2) {
        return std::nullopt;
    }
    std::string tail = lowercased(identifier.substr(identifier.rfind('.') + 1));
    // Short tails are too common to name an application: "org.videolan.vlc" ends in three letters
    // and gives nothing. An identifier ending in a dot has an empty tail and is dropped here as
    // well.
    if (tail.size() < 4 || kinds.contains(tail)) {
        return std::nullopt;
    }
    return tail;
}

// Holds the lookup tables and the growing graph for a single build. The tables point at elements
// of the caller's vector, so that vector must neither be changed nor destroyed while the builder
// is in use.
class GraphBuilder {
public:
    // Fills every lookup table before any folder is walked. Keys are lower-cased, except team
    // identifiers, so the walks must lower-case what they look up.
    GraphBuilder(const AppInventory& inventory, const std::vector<InstalledApp>& apps)
        : inventory_(inventory), apps_(apps) {
        // The loop variable has to be a reference: its address is stored in the tables, and a copy
        // would leave them pointing at a dead object.
        for (const auto& app : apps_) {
            for (const auto& identifier : app.allBundleIDs()) {
                // try_emplace keeps the first application when two share an identifier, so the
                // order of the list decides which one answers for it.
                identifiers_.try_emplace(lowercased(identifier), &app);
                if (const auto tail = namingTail(identifier)) {
                    Apps& named = identifierTails_[*tail];
                    // One application may have two identifiers with the same tail, such as
                    // "net.lutris.Lutris" and "org.example.lutris". Listing it twice would make
                    // the tail look ambiguous, because walkArea accepts a tail only when exactly
                    // one application stands under it.
                    if (std::find(named.begin(), named.end(), &app) == named.end()) {
                        named.push_back(&app);
                    }
                }
            }
            names_[lowercased(app.name)].push_back(&app);
            // The team identifier keeps its letter case, and walkGroupContainers looks it up the
            // same way. Unsigned applications or those without a team are simply not in the table.
            if (app.signature.teamID) {
                teams_[*app.signature.teamID].push_back(&app);
            }
            for (const auto& group : app.signature.appGroups) {
                groups_[lowercased(group)].push_back(&app);
            }
        }
        // A removed package is known by its name, the name without hyphens
        // ("telegram-desktop" names TelegramDesktop) and its first part ("slack-desktop"
        // names Slack).
        for (const auto& package : RemovedPackages::read(inventory_.packageStatus())) {
            const std::string lower = lowercased(package);
            std::string joinedName = lower;
            std::erase(joinedName, '-');
            // Without a hyphen, find gives npos and substr returns the whole name, so all three
            // keys are then the same and the later insertions change nothing.
            const std::string first = lower.substr(0, lower.find('-'));
            for (const std::string& key : {lower, joinedName, first}) {
                // Keys under four letters would catch unrelated folders: "gtk-tool" is known as
                // "gtk-tool" and "gtktool" but not as "gtk". When two removed packages share a
                // key, the first one read keeps it.
                if (key.size() >= 4) {
                    removedPackages_.try_emplace(key, package);
                }
            }
        }
    }

    // Call it once per builder: the graph is moved out at the end, and walkedPlaces_ still
    // remembers the places, so a second call would skip them.
    OwnershipGraph build() {
        for (const auto& area : libraryAreas) {
            std::vector<std::string> folders;
            // The extra library's folder comes before the home's places and is not entered in
            // walkedPlaces_; it is walked for every area in its own right.
            if (const auto& library = inventory_.userLibrary()) {
                folders.push_back(join(*library, area.folder));
            }
            // A folder that two areas share (.config serves both application support and
            // preferences) is walked once, under the first, so no entry is claimed twice.
            for (auto& place : inventory_.places().linuxPlaces(
                     join(inventory_.home(), "Library/" + std::string(area.folder)))) {
                // insert copies the place into the set and tells whether it was new; only after
                // that may the string be moved into the list.
                if (walkedPlaces_.insert(place).second) {
                    folders.push_back(std::move(place));
                }
            }
            for (const auto& folder : folders) {
                walkArea(folder, area);
            }
        }
        walkKnownFolders();
        walkGroupContainers();
        for (const auto& folder : jobFolders()) {
            walkJobs(folder);
        }
        // The graph gets its own copy of the applications, so it stays valid after the caller's
        // list is gone.
        graph_.apps = apps_;
        graph_.builtAt = systemClock()();
        // A member is not moved on return by itself; without std::move the whole graph would be
        // copied.
        return std::move(graph_);
    }

private:
    // Gives every claimant an equal item for the path, each naming the remaining ones as sharers.
    // With identifiers A, B and C, three items are added: A shared with B and C, B with A and C, C
    // with A and B. Unlike claimFor, it does not check whether an identifier already has the path.
    void claim(Apps claimants, const std::string& path, OwnershipRelation relation,
               Confidence confidence, const Evidence& evidence) {
        std::vector<std::string> identifiers;
        for (const auto* app : claimants) {
            identifiers.push_back(app->bundleID);
        }
        std::sort(identifiers.begin(), identifiers.end(), [](const auto& a, const auto& b) {
            return InventoryText::orderKey(a) < InventoryText::orderKey(b);
        });
        // unique removes only neighbouring equals, so the sort has to come first. Applications
        // with the same identifier thereby collapse into one claimant, which is not listed as
        // sharing with itself.
        identifiers.erase(std::unique(identifiers.begin(), identifiers.end()), identifiers.end());
        for (const auto& identifier : identifiers) {
            std::vector<std::string> others;
            std::copy_if(identifiers.begin(), identifiers.end(), std::back_inserter(others),
                         [&](const std::string& other) { return other != identifier; });
            // Each item gets its own copy of the evidence; only the list of sharers can be moved,
            // as it is built anew in every round.
            graph_.owned[identifier].push_back(
                OwnedItem{path, relation, confidence, {evidence}, std::move(others)});
        }
    }

    // The item of `claimants.front()` alone, shared with the rest of `claimants`.
    void claimFor(const Apps& claimants, const std::string& path, OwnershipRelation relation,
                  Confidence confidence, const Evidence& evidence) {
        // `claimants` must not be empty, and its first element is the owner. Others with the
        // owner's identifier are left out below, so an item never names its own owner as a sharer.
        const std::string& identifier = claimants.front()->bundleID;
        std::vector<std::string> others;
        for (const auto* other : claimants) {
            if (other->bundleID != identifier) {
                others.push_back(other->bundleID);
            }
        }
        std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
            return InventoryText::orderKey(a) < InventoryText::orderKey(b);
        });
        others.erase(std::unique(others.begin(), others.end()), others.end());
        // operator[] creates an empty list for an identifier seen for the first time; the check
        // below then finds no item and fills it.
        auto& items = graph_.owned[identifier];
        // An identifier of two entries (a hidden one and its menu entry) claims a path once.
        if (std::none_of(items.begin(), items.end(),
                         [&](const OwnedItem& item) { return item.path == path; })) {
            items.push_back(OwnedItem{path, relation, confidence, {evidence}, std::move(others)});
        }
    }

    // The application of the longest identifier `key` with `lookup` equal to it (when
    // `equalCounts`) or beginning with it and a ".".
    const InstalledApp* longestPrefix(const std::string& lookup, bool equalCounts) const {
        // The table is unordered, so each key is tried. The answer still does not depend on the
        // order: two different keys of equal length cannot both begin the same text. `lookup` must
        // already be lower case.
        const InstalledApp* found = nullptr;
        std::size_t longest = 0;
        for (const auto& [key, app] : identifiers_) {
            // The character after the prefix must be a dot: "com.foo.app" covers
            // "com.foo.app.helper" but not "com.foo.apple". Comparing the sizes first keeps the
            // index of that character inside the string.
            const bool matches = (equalCounts && lookup == key) ||
                                 (lookup.size() > key.size() && lookup.starts_with(key) &&
                                  lookup[key.size()] == '.');
            if (matches && (found == nullptr || key.size() > longest)) {
                found = app;
                longest = key.size();
            }
        }
        return found;
    }

    // Why a folder named like an app id is left behind, with the folders where no installed
    // app has the id: only those that exist here, so the other platform's application
    // folders, which the inventory still reads, are not named.
    std::string notInstalledSentence(const std::string& candidate) const {
        // Bundle folders come first, then the folders of desktop entries, and the sentence shows
        // them in that order.
        std::vector<std::string> paths;
        for (const auto& directory : inventory_.applicationDirectories()) {
            paths.push_back(directory.path);
        }
        for (const auto& directory : inventory_.desktopEntryDirectories()) {
            paths.push_back(directory);
        }
        std::erase_if(paths, [](const std::string& path) { return !isFolder(path); });
        const std::string sentence = "Named after the app id " + candidate;
        // With no existing folder to name, the sentence must end differently, or it would break
        // off after "was found in".
        if (paths.empty()) {
            return sentence + ", and no installed app or helper has that id";
        }
        return sentence + ", and no installed app or helper with that id was found in " +
               joined(paths, ", ");
    }

    // Judges each visible entry of one folder by a chain of tests in which the first match ends
    // the search: exact identifier, child of an identifier, last part of an identifier,
    // application name, maker's name, removed package, and finally an unknown identifier.
    // Reordering the chain changes owners and confidences.
    void walkArea(const std::string& folder, const LibraryArea& area) {
        const auto& managed = inventory_.places().packageManagerFolders();
        for (const auto& name : visibleSortedNames(folder)) {
            const std::string path = join(folder, name);
            // The package manager's own folder belongs to no application it installed; a
            // known data folder is its application's, whatever its name suggests.
            if (std::find(managed.begin(), managed.end(), path) != managed.end() ||
                claimedKnownFolder(path)) {
                continue;
            }
            std::string key = name;
            // In the saved-state area "com.foo.App.savedState" becomes "com.foo.App". A folder
            // without the ending, such as "com.foo.App", is compared as it stands.
            if (!area.suffix.empty() && key.ends_with(area.suffix)) {
                key.resize(key.size() - area.suffix.size());
            }
            // `key` stays the entry's own name, while `candidate` may be replaced by the
            // identifier the container declares. Comparing the two later tells which evidence to
            // give.
            std::string candidate = key;
            // The metadata is read only when the option is on and the folder name is no identifier
            // itself, which spares a file read for containers that already name their application.
            if (area.relation == OwnershipRelation::container &&
                inventory_.readContainerMetadata() && !AppInventory::looksLikeBundleID(key)) {
                if (auto declared = AppInventory::containerIdentifier(path)) {
                    candidate = std::move(*declared);
                }
            }
            const std::string lookup = lowercased(candidate);

            // A snap's folder is named after the snap alone: an installed snap of that name
            // owns it, and without one it is left behind.
            if (folder == snapFolder_) {
                // The lower-cased name must equal an identifier in full; the weaker tests on
                // prefixes, names and makers are not tried for snaps.
                if (const auto exact = identifiers_.find(lookup); exact != identifiers_.end()) {
                    claim({exact->second}, path, area.relation, Confidence::high,
                          Evidence{"snap",
                                   "Folder name equals the snap of " + exact->second->name + " (" +
                                       name + ")",
                                   exact->second->path});
                } else {
                    leftBehind(
                        path, area.relation, name,
                        Evidence{"snap", "No installed snap is named " + name, std::nullopt});
                }
                // Ends the entry here whether it was claimed or left behind, so that it cannot be
                // recorded again by the tests below.
                continue;
            }

            if (const auto exact = identifiers_.find(lookup); exact != identifiers_.end()) {
                const InstalledApp& app = *exact->second;
                // The wording follows the source of the match: the folder's own name, or the
                // identifier found in its metadata.
                const Evidence evidence = candidate == key
                                              ? Evidence{"bundle-id",
                                                         "Folder name equals the app id of " +
                                                             app.name + " (" + candidate + ")",
                                                         app.path}
                                              : Evidence{"container-metadata",
                                                         "Container metadata names " + candidate +
                                                             ", which is " + app.name,
                                                         app.path};
                claim({&app}, path, area.relation, Confidence::high, evidence);
            } else if (const auto* parent = longestPrefix(lookup, false)) {
                // Equality was ruled out by the test before, so the prefix search asks for real
                // children only. "com.foo.app.helper" goes to "com.foo.app" even when "com.foo" is
                // installed too, because the longest identifier wins.
                claim({parent}, path, area.relation, Confidence::high,
                      Evidence{"bundle-id",
                               "Identifier " + candidate + " is a child of " + parent->bundleID +
                                   " (" + parent->name + ")",
                               parent->path});
            } else if (const auto tail = identifierTails_.find(lookup);
                       tail != identifierTails_.end() && tail->second.size() == 1) {
                // Exactly one application has this tail, so a folder "lutris" goes to
                // "net.lutris.Lutris". A tail shared by several applications falls through to the
                // name test.
                const InstalledApp& app = *tail->second.front();
                claim(tail->second, path, area.relation, Confidence::high,
                      Evidence{"bundle-id",
                               "Folder name equals the last part of the app id of " + app.name +
                                   " (" + app.bundleID + ")",
                               app.path});
            } else if (const auto named = names_.find(lookup); named != names_.end()) {
                // All applications of this name claim the folder together. The test stands before
                // the maker's test, so a folder that equals both a name and a maker gets the low
                // confidence of the name.
                claim(named->second, path, area.relation, Confidence::low,
                      Evidence{"name-similarity",
                               "Folder name equals the app name \u201c" +
                                   named->second.front()->name +
                                   "\u201d; names are not unique, so this is a weak link",
                               std::nullopt});
            } else if (const auto makers = AppInventory::looksLikeBundleID(candidate)
                                               ? std::nullopt
                                               : AppInventory::vendorApps(key, apps_)) {
                // Turns the maker's copies back into pointers to the listed applications. The
                // claim below takes the first of them for its evidence path, so the answer must
                // hold at least one application.
                Apps claimants;
                for (const auto& maker : *makers) {
                    claimants.push_back(appAt(maker.path, maker.bundleID));
                }
                std::vector<std::string> shown = names(claimants);
                // Counted before the list is cut to three: with five applications the sentence
                // shows three names and ends in "and 2 more".
                const std::size_t beyond = shown.size() > 3 ? shown.size() - 3 : 0;
                shown.resize(std::min<std::size_t>(shown.size(), 3));
                std::string detail =
                    "\u201c" + key + "\u201d is the maker's folder of " + joined(shown, ", ");
                if (beyond > 0) {
                    detail += " and " + std::to_string(beyond) + " more";
                }
                claim(claimants, path, area.relation, Confidence::medium,
                      Evidence{"vendor-name", detail, claimants.front()->path});
            } else if (const auto removed = removedPackages_.find(lookup);
                       removed != removedPackages_.end() &&
                       !AppInventory::looksLikeBundleID(candidate) &&
                       area.relation != OwnershipRelation::other &&
                       !installedPackageNamed(lookup)) {
                // The package's full name is recorded as the presumed owner, not the folder's: a
                // folder "slack" left by "slack-desktop" is reported under "slack-desktop". The
                // question about installed packages stands last in the condition, so the package
                // state is read only when the cheaper tests have passed.
                leftBehind(path, area.relation, removed->second,
                           Evidence{"package",
                                    "Named after " + removed->second +
                                        ", a removed package whose settings the package manager "
                                        "still keeps (dpkg lists it as rc)",
                                    std::nullopt});
            } else if (AppInventory::looksLikeBundleID(candidate) &&
                       !lookup.starts_with("com.apple.") &&
                       area.relation != OwnershipRelation::preferences &&
                       area.relation != OwnershipRelation::other &&
                       !installedPackageNamed(lookup)) {
                // Reached by names shaped like an identifier that no application, maker or
                // installed package accounts for. Preferences, the areas marked `other` and names
                // beginning with "com.apple." are excluded, so unmatched entries there are neither
                // owned nor orphaned.
                leftBehind(path, area.relation, candidate,
                           Evidence{"bundle-id", notInstalledSentence(candidate), std::nullopt});
            }
        }
    }

    // A known data folder of an installed application; one whose application is gone is
    // judged by its name like any other folder.
    bool claimedKnownFolder(const std::string& path) const {
        // A null answer means the path is no known data folder, and walkArea then judges it by
        // name.
        const KnownDataFolder* known = KnownDataFolder::at(path, inventory_.home());
        return known != nullptr && std::any_of(apps_.begin(), apps_.end(), [&](const auto& app) {
                   return known->belongsTo(app);
               });
    }

    // Claims the known folders directly, which makes up for walkArea having skipped them. It also
    // reaches folders that lie in none of the walked areas.
    void walkKnownFolders() {
        for (const KnownDataFolder& known : KnownDataFolder::all()) {
            const std::string path = join(inventory_.home(), known.relative);
            struct stat status {};
            // lstat looks at the entry itself, so a symbolic link to a folder is passed over, just
            // like a missing path or a plain file.
            if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
                continue;
            }
            // An application named by its own id comes first; one that only runs a program of
            // that name (a launcher that opens a file with it) counts only without one.
            Apps claimants;
            // The stronger kind of match is tried first, and the second round runs only if the
            // first found nobody. With one application matched by identifier and two by program,
            // only the first one claims the folder.
            for (const auto match :
                 {KnownDataFolder::Match::byIdentifier, KnownDataFolder::Match::byProgram}) {
                for (const auto& app : apps_) {
                    if (known.match(app) == match) {
                        claimants.push_back(&app);
                    }
                }
                if (!claimants.empty()) {
                    break;
                }
            }
            if (claimants.empty()) {
                continue;
            }
            // The path is relative to the home and the slash belongs to the test, so a folder such
            // as ".cache-old/x" is not taken for a cache.
            const bool cache = known.relative.starts_with(".cache/");
            const OwnershipRelation relation =
                cache ? OwnershipRelation::caches : OwnershipRelation::applicationSupport;
            // Each claimant is told in its own name, with the others as sharers.
            for (const auto* app : claimants) {
                // claimFor takes the first element as the owner, so each application has to lead
                // its own list. Two claimants give two calls, each with the other as sharer.
                Apps others{app};
                for (const auto* other : claimants) {
                    if (other != app) {
                        others.push_back(other);
                    }
                }
                claimFor(others, path, relation, Confidence::high,
                         Evidence{"known-folder",
                                  "~/" + known.relative + " is where " + app->name +
                                      " keeps its data here",
                                  app->path});
            }
        }
    }

    // Whether an installed package or one of its programs is named `lookup`: then what looks
    // left behind is that software's. The package state is read at the first question only.
    bool installedPackageNamed(const std::string& lookup) {
        // The result is kept for the rest of the build, so later questions cost only a lookup.
        // `lookup` is expected in lower case, as walkArea prepares it.
        if (!installedPackages_) {
            installedPackages_ =
                InstalledPackageNames::read(inventory_.packageStatus(), inventory_.packageRoot());
        }
        return installedPackages_->contains(lookup);
    }

    // An orphan named `presumed`, with `why` and the caution every left-behind item carries.
    void leftBehind(const std::string& path, OwnershipRelation relation,
                    const std::string& presumed, Evidence why) {
        // The specific reason comes first and the general caution second. Nothing is added to the
        // owned items: `presumed` is only a guess at who left the path.
        graph_.orphans.push_back(OrphanCandidate{
            path,
            relation,
            presumed,
            {std::move(why),
             Evidence{"caution",
                      "A missing app does not show the data is disposable: the app may live "
                      "elsewhere, be a command-line tool, or the data may be the only copy of "
                      "your work.",
                      std::nullopt}}});
    }

    // vendorApps answers with copies; the claim needs the graph's own applications.
    const InstalledApp* appAt(const std::string& path, const std::string& bundleID) const {
        for (const auto& app : apps_) {
            // Both values are compared because two entries can share an identifier, or a path,
            // while being different applications.
            if (app.path == path && app.bundleID == bundleID) {
                return &app;
            }
        }
        // Keeps the result non-null, since callers dereference it at once. It needs a non-empty
        // list, which holds when the answer being looked up was itself drawn from that list.
        return &apps_.front();
    }

    // Tests a declared app group first, then the signing team in the name's prefix, and reports
    // what is left as an orphan if its name has the shape of a group.
    void walkGroupContainers() {
        // Group containers have no counterpart here: only a library of bundle shape has them.
        if (!inventory_.userLibrary()) {
            return;
        }
        const std::string folder = join(*inventory_.userLibrary(), "Group Containers");
        for (const auto& name : visibleSortedNames(folder)) {
            const std::string path = join(folder, name);
            // A declared group is exact evidence, so every application that declares it becomes an
            // owner with high confidence.
            if (const auto group = groups_.find(lowercased(name)); group != groups_.end()) {
                claim(group->second, path, OwnershipRelation::groupContainer, Confidence::high,
                      Evidence{"entitlement",
                               "App group " + name + " is declared in the entitlements of " +
                                   joined(names(group->second), ", "),
                               std::nullopt});
                continue;
            }
            // "ABCDE12345.com.foo.shared" gives "ABCDE12345". A name without a dot is taken whole,
            // since npos makes substr run to the end.
            const std::string prefix = name.substr(0, name.find('.'));
            if (const auto team = teams_.find(prefix);
                team != teams_.end() && InventoryText::isSigningTeamPrefix(prefix)) {
                // A team with one application points to it fairly well, but with several the
                // prefix cannot tell which of them uses the container, so the confidence drops to
                // low.
                const bool several = team->second.size() > 1;
                claim(team->second, path, OwnershipRelation::groupContainer,
                      several ? Confidence::low : Confidence::medium,
                      Evidence{"team-id",
                               "Group prefix " + prefix + " is the signing team of " +
                                   joined(names(team->second), ", ") +
                                   (several ? "; the container may be shared by all of them" : ""),
                               std::nullopt});
                continue;
            }
            // "com.apple" is searched for anywhere in the name, not just at its start, because a
            // leading "group." or team prefix may stand in front, as in "group.com.apple.notes".
            if ((AppInventory::looksLikeBundleID(name) || name.starts_with("group.")) &&
                lowercased(name).find("com.apple") == std::string::npos) {
                // Written out here instead of through leftBehind because shared containers carry a
                // different caution.
                graph_.orphans.push_back(OrphanCandidate{
                    path,
                    OwnershipRelation::groupContainer,
                    name,
                    {Evidence{"bundle-id",
                              "No installed app declares app group " + name +
                                  " or is signed by its team prefix",
                              std::nullopt},
                     Evidence{"caution",
                              "Group containers are shared; absence of one app does not mean no "
                              "other software uses it.",
                              std::nullopt}}});
            }
        }
    }

    // Gathers the folders in the order they are walked: the extra user library, the home's places,
    // then the machine-wide ones. Without a system library, no machine-wide jobs are read.
    std::vector<JobFolder> jobFolders() const {
        const platform::PlaceMap& places = inventory_.places();
        std::vector<JobFolder> folders;
        if (const auto& library = inventory_.userLibrary()) {
            folders.push_back({join(*library, "LaunchAgents"), OwnershipRelation::launchAgent,
                               LaunchJobFile::Format::propertyList});
        }
        const auto appendPlaces = [&](const std::string& macPlace, OwnershipRelation relation) {
            for (auto& place : places.linuxPlaces(macPlace)) {
                // Must be worked out before the next line moves `place` away.
                const auto format = LaunchJobFile::formatOfPlace(place);
                folders.push_back({std::move(place), relation, format});
            }
        };
        appendPlaces(join(inventory_.home(), "Library/LaunchAgents"),
                     OwnershipRelation::launchAgent);
        if (const auto& system = inventory_.systemLibrary()) {
            // The machine's own library is its Linux places; another library (a fixture, a
            // mounted disk) is read as it is, and never this system's places.
            if (*system == "/Library") {
                // These are names for the place map to translate, not folders that are opened
                // here.
                appendPlaces("/Library/LaunchAgents", OwnershipRelation::launchAgent);
                appendPlaces("/Library/LaunchDaemons", OwnershipRelation::launchDaemon);
            } else {
                folders.push_back({join(*system, "LaunchAgents"), OwnershipRelation::launchAgent,
                                   LaunchJobFile::Format::propertyList});
                folders.push_back({join(*system, "LaunchDaemons"), OwnershipRelation::launchDaemon,
                                   LaunchJobFile::Format::propertyList});
            }
        }
        return folders;
    }

    // Takes names beginning with a dot too, unlike the area walks, as long as they have the
    // format's ending. A file that cannot be read as a job is skipped without a record.
    void walkJobs(const JobFolder& folder) {
        auto listed = folderNames(folder.path).value_or(std::vector<std::string>{});
        InventoryText::sortNames(listed);
        const std::string_view suffix = LaunchJobFile::suffix(folder.format);
        for (const auto& name : listed) {
            if (!name.ends_with(suffix)) {
                continue;
            }
            const std::string path = join(folder.path, name);
            const auto job = LaunchJobFile::read(path, folder.format);
            if (job) {
                claimJob(*job, path, folder.relation);
            }
        }
    }

    // Tries the evidence from strong to weak and stops at the first hit: the program's location,
    // the declared identifiers, the label, and last a program that is gone. A job that fits none
    // of these is not recorded.
    void claimJob(const LaunchJobFile& job, const std::string& path, OwnershipRelation relation) {
        if (job.program) {
            for (const auto& app : apps_) {
                // The added slash keeps the match at a folder boundary: "/Applications/Foo.app"
                // does not claim a program in "/Applications/Foo.app2/".
                if (job.program->starts_with(app.path + "/")) {
                    claim({&app}, path, relation, Confidence::high,
                          Evidence{"launchd",
                                   "Job " + job.label + " runs " + *job.program +
                                       ", which is inside " + app.name + ".app",
                                   path});
                    return;
                }
            }
        }
        // The first declared identifier that belongs to a listed application decides; the
        // remaining ones are not looked at, so the job gets one owner.
        for (const auto& identifier : job.associatedIdentifiers) {
            if (const auto found = identifiers_.find(lowercased(identifier));
                found != identifiers_.end()) {
                claim({found->second}, path, relation, Confidence::high,
                      Evidence{"launchd",
                               "Job " + job.label + " declares AssociatedBundleIdentifiers of " +
                                   found->second->name,
                               path});
                return;
            }
        }
        // Here equality counts as well: the label "com.foo.app" matches that identifier, and
        // "com.foo.app.agent" matches it as a child. A label is free text, hence only medium
        // confidence.
        if (const auto* app = longestPrefix(lowercased(job.label), true)) {
            claim({app}, path, relation, Confidence::medium,
                  Evidence{"launchd",
                           "Job label " + job.label + " starts with the app id of " + app->name +
                               "; the program path does not confirm it",
                           path});
            return;
        }
        // A start-up item whose program is gone starts nothing: its program was removed.
        struct stat status {};
        // Only an absolute path can be checked like this; a bare command name depends on a search
        // path and proves nothing. A symbolic link whose target is missing still counts as
        // present, as lstat does not follow it.
        if (job.program && job.program->starts_with('/') &&
            ::lstat(job.program->c_str(), &status) != 0) {
            leftBehind(path, relation, job.label,
                       Evidence{"launchd",
                                "Job " + job.label + " runs " + *job.program +
                                    ", which is no longer installed",
                                path});
        }
    }

    // Has to stay declared above snapFolder_, whose initialiser uses it: members are initialised
    // in the order of their declaration.
    const AppInventory& inventory_;
    // A reference, not a copy, so the pointers in the tables below point at the caller's own
    // elements.
    const std::vector<InstalledApp>& apps_;
    // Lower-cased identifiers, including the further ones an application lists, each with the
    // first application that has it.
    std::unordered_map<std::string, const InstalledApp*> identifiers_;
    // Lower-cased display names; several applications may stand under one, and walkArea lets all
    // of them claim.
    std::unordered_map<std::string, Apps> names_;
    // Installed applications by the lower-cased last part of a reverse-domain identifier
    // ("net.lutris.Lutris" by "lutris"), where that part names the application; a part that
    // several applications end with names none of them for sure.
    std::unordered_map<std::string, Apps> identifierTails_;
    // Keyed by the team identifier in its original letter case, unlike the other tables.
    std::unordered_map<std::string, Apps> teams_;
    // Keyed by the lower-cased group, with every application that declares it.
    std::unordered_map<std::string, Apps> groups_;
    // Linux places already handed to an area. Only the home's places are entered, not the folders
    // of an extra library.
    std::set<std::string> walkedPlaces_;
    // Lower-case names that a removed package is known by, and the package.
    std::unordered_map<std::string, std::string> removedPackages_;
    // Empty until installedPackageNamed is first asked, so a build without doubtful folders does
    // not read the package state.
    std::optional<InstalledPackageNames> installedPackages_;
    // Built with the same join as the walked paths, so that walkArea can recognise the folder by
    // comparing text.
    std::string snapFolder_ = join(inventory_.home(), "snap");
    OwnershipGraph graph_;
};

} // namespace

// The temporary list lives until the call returns, which is long enough, as the graph carries its
// own copy of it.
OwnershipGraph AppInventory::buildGraph() const {
    return buildGraph(installedApps());
}

// The builder and its pointers into `apps` end with this statement; the graph handed back holds
// only copied identifiers, texts and applications.
OwnershipGraph AppInventory::buildGraph(const std::vector<InstalledApp>& apps) const {
    return GraphBuilder(*this, apps).build();
}

} // namespace orvane
