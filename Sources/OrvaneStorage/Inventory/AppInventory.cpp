/*
 * Builds the list of installed applications from two sources: application bundles with property
 * lists, and desktop entries. Both become InstalledApp records, and installedApps keeps one per
 * path. Entries need package owners, so they are gone through twice: ownersFor first runs the
 * caller with an owner that only records paths, reads the package lists once for those, then
 * returns the real owner for the second run. Program folders are narrowed only when all
 * applications are known, and the entries' signatures are read last, in one batch.
 * readDesktopEntry takes the same way for a single entry, without the narrowing.
 */
#include "OrvaneStorage/Inventory/AppInventory.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Inventory/CoreDesktopApps.hpp"
#include "OrvaneStorage/Inventory/Internal/FolderListing.hpp"
#include "OrvaneStorage/Inventory/Internal/InventoryText.hpp"
#include "Platform/DesktopApplicationIndex.hpp"
#include "Platform/DesktopEntry.hpp"
#include "Platform/InstalledPackageFiles.hpp"
#include "Platform/ResolvedPath.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace orvane {

namespace {

using Dictionary = platform::PropertyListValue::Dictionary;

// One place in a bundle where components are looked for, and the kind given to those whose names
// end in the suffix.
struct ComponentRow {
    const char* folder;
    const char* kind;
    const char* suffix; // empty: every name not beginning with "."
};

constexpr std::array<ComponentRow, 8> componentTable{{
    {"Contents/Library/LoginItems", "login-item", ".app"},
    {"Contents/XPCServices", "xpc", ".xpc"},
    {"Contents/Helpers", "helper", ".app"},
    {"Contents/PlugIns", "plugin", ".appex"},
    {"Contents/Frameworks", "framework-helper", ".app"},
    {"Contents/MacOS", "helper", ".app"},
    {"Contents/Library/LaunchServices", "helper", ""},
    {"Contents/Resources", "helper", ".app"},
}};

std::string join(const std::string& folder, std::string_view name) {
    return folder + "/" + std::string(name);
}

// A missing key and a value that is not a string both give nothing, so a number stored as a
// version is treated as absent.
std::optional<std::string> text(const Dictionary& dictionary, std::string_view key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end()) {
        return std::nullopt;
    }
    if (const auto* value = found->second.as<std::string>()) {
        return *value;
    }
    return std::nullopt;
}

// An empty result has two meanings, a folder with no names or one that could not be listed;
// `listed` tells them apart.
std::vector<std::string> sortedNames(const std::string& folder, bool& listed) {
    auto names = folderNames(folder);
    listed = names.has_value();
    if (!names) {
        return {};
    }
    InventoryText::sortNames(*names);
    return std::move(*names);
}

// The file name without its last extension ("Notes.app" gives "Notes").
std::string withoutExtension(std::string_view name) {
    // A dot at the very start is no extension, so ".hidden" stays whole; only the last one counts,
    // so "a.b.app" gives "a.b".
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

using PathUtil::lastComponent;

// The entry at `path`, followed as far as the link roots allow.
std::optional<platform::DesktopEntry> entryAt(const std::string& path,
                                              const std::vector<std::string>& linkRoots) {
    const auto file = platform::desktopEntryFile(path, linkRoots);
    return file ? platform::readDesktopEntry(*file) : std::nullopt;
}

// The program a desktop entry's application starts, its links resolved; nothing for a bundle
// or an entry whose program is not found.
std::optional<std::string> realProgram(const InstalledApp& app) {
    const auto program = app.program();
    if (!program) {
        return std::nullopt;
    }
    return platform::resolvedPath(*program);
}

// Each program folder narrowed to its own program, so that removing one application never
// takes another one's program with it.
void narrowProgramFolders(std::vector<InstalledApp>& apps) {
    // Holds one slot per application, empty where no program was found, so that its indexes match
    // those of `apps`; `known` holds just the programs found.
    std::vector<std::optional<std::string>> programs;
    std::vector<std::string> known;
    for (const auto& app : apps) {
        programs.push_back(realProgram(app));
        if (programs.back()) {
            known.push_back(*programs.back());
        }
    }
    for (std::size_t index = 0; index < apps.size(); ++index) {
        auto& installation = apps[index].installation;
        if (installation && programs[index]) {
            // `known` includes this application's own program, which ownProgramFolder leaves out
            // by comparing paths.
            installation = ownProgramFolder(std::move(*installation), *programs[index], known);
        }
    }
}

} // namespace

// Members are initialised in the order the class declares them, not the order written here.
// places_ reads home_, the desktop entry folders and link roots read places_, and signatures_
// reads options.packageRoot, which packageRoot_ then moves away, so the declarations must keep
// this order.
AppInventory::AppInventory(std::string home, Options options)
    : home_(std::move(home)), places_(platform::PlaceMap::forHome(home_)),
      applicationDirectories_(
          options.applicationDirectories.value_or(std::vector<ApplicationDirectory>{})),
      userLibrary_(std::move(options.userLibrary)),
      systemLibrary_(std::move(options.systemLibrary)),
      readContainerMetadata_(options.readContainerMetadata),
      examineSignatures_(options.examineSignatures),
      desktopEntryDirectories_(
          options.desktopEntryDirectories.value_or(platform::desktopEntryFolders(places_))),
      desktopEntryLinkRoots_(
          options.desktopEntryLinkRoots.value_or(platform::desktopEntryLinkRoots(places_))),
      signatures_(options.signatures != nullptr
                      ? std::move(options.signatures)
                      : SignatureReader::platformDefault(options.packageRoot, home_)),
      packageStatus_(options.packageStatus.value_or("/var/lib/dpkg/status")),
      packageRoot_(std::move(options.packageRoot)) {}

// `ask` must put the same questions that will later be put to the returned owner, because the
// package lists are read just for the paths it asked about. It runs once, before this method
// returns, and whatever it works out from the recording owner's answers is to be thrown away.
PackageOwner AppInventory::ownersFor(const std::function<void(const PackageOwner&)>& ask) const {
    // The lists name paths as the system does, without the root they lie below here.
    const auto listed = [root =
                             packageRoot_](const std::string& path) -> std::optional<std::string> {
        if (root.empty()) {
            return path;
        }
        // With the root /srv/root, /srv/root/usr/bin/tool becomes /usr/bin/tool. /srv/root2/tool
        // has no slash right after the root, so it lies outside and has no owner.
        if (path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/') {
            return path.substr(root.size());
        }
        return std::nullopt;
    };
    std::set<std::string, std::less<>> asked;
    ask([&](const std::string& path) -> std::optional<std::string> {
        if (auto name = listed(path)) {
            asked.insert(std::move(*name));
        }
        // Answering with no owner makes packageOf go on to its next candidate, so all the paths it
        // might need are recorded.
        return std::nullopt;
    });
    // Shared because the returned function outlives this call and may be copied; the copies then
    // use one reading of the lists.
    auto files = std::make_shared<const platform::InstalledPackageFiles>(
        platform::InstalledPackageFiles::readPaths(packageRoot_, asked));
    return [files, listed](const std::string& path) -> std::optional<std::string> {
        const auto name = listed(path);
        return name ? files->ownerOf(*name) : std::nullopt;
    };
}

std::vector<InstalledApp> AppInventory::installedApps() const {
    std::vector<InstalledApp> result;
    std::unordered_set<std::string> listed;
    // The first application at a path wins and later ones are dropped, so directories listed
    // earlier take precedence.
    const auto append = [&](std::optional<InstalledApp> app) {
        if (app && listed.insert(app->path).second) {
            result.push_back(std::move(*app));
        }
    };
    for (const auto& directory : applicationDirectories_) {
        bool readable = false;
        const auto names = sortedNames(directory.path, readable);
        for (const auto& name : names) {
            if (name.ends_with(".app")) {
                append(readApp(join(directory.path, name), directory.isSystem));
            }
        }
        // In a system directory only the bundles directly in it count; the search of subfolders
        // below is for the others.
        if (directory.isSystem) {
            continue;
        }
        for (const auto& name : names) {
            if (name.ends_with(".app") || name.starts_with('.') || name == "Utilities") {
                continue;
            }
            // Depth 2 reaches Vendor/Tool.app and Vendor/Suite/Tool.app, but nothing in a folder
            // below Suite.
            for (const auto& bundle : appBundles(join(directory.path, name), 2)) {
                append(readApp(bundle, false));
            }
        }
    }
    struct FoundEntry {
        std::string id;
        std::string path;
        platform::DesktopEntry entry;
    };
    // The entries are collected before any is turned into an application, so that one reading of
    // the package lists can serve them all.
    std::vector<FoundEntry> found;
    platform::forEachDesktopEntry(
        desktopEntryDirectories_, desktopEntryLinkRoots_,
        [&](std::string id, const std::string& path, const platform::DesktopEntry& entry) {
            found.push_back(FoundEntry{std::move(id), path, entry});
        });
    const PackageOwner owner = ownersFor([&](const PackageOwner& ask) {
        for (const FoundEntry& each : found) {
            // Run only for the questions it asks; the application is discarded. The id is copied
            // here because the second run still needs it and moves it.
            appOfEntry(each.entry, each.path, each.id, ask);
        }
    });
    // Bundles lie before this index and entries from it on. Their signatures are written back by
    // this offset, so nothing may reorder or remove results after this point.
    const std::size_t firstEntry = result.size();
    for (FoundEntry& each : found) {
        append(appOfEntry(each.entry, each.path, std::move(each.id), owner));
    }
    // Must follow both sources, since a folder can be narrowed correctly only against the programs
    // of all entries. It also comes before the copy below, so the signature reader sees the final
    // installations.
    narrowProgramFolders(result);
    if (examineSignatures_ && firstEntry < result.size()) {
        // One reading of the system's records vouches for every entry's application.
        std::vector<InstalledApp> entries(result.begin() + static_cast<std::ptrdiff_t>(firstEntry),
                                          result.end());
        auto signatures = signatures_->signatures(entries);
        // Signatures are matched to entries by position; the double bound covers a list shorter or
        // longer than the entries.
        for (std::size_t index = 0; index < signatures.size() && index < entries.size(); ++index) {
            result[firstEntry + index].signature = std::move(signatures[index]);
        }
    }
    return result;
}

// Finds bundles in `in` and, while depth lasts, in its subfolders. A bundle is listed but not
// entered, so the helpers inside it do not appear as applications of their own.
std::vector<std::string> AppInventory::appBundles(const std::string& in, int depth) {
    std::vector<std::string> result;
    if (depth <= 0 || !isFolder(in)) {
        return result;
    }
    bool readable = false;
    for (const auto& name : sortedNames(in, readable)) {
        if (name.starts_with('.')) {
            continue;
        }
        if (name.ends_with(".app")) {
            result.push_back(join(in, name));
        } else if (name.find('.') == std::string::npos) {
            // Only names without a dot are searched, which passes over folders such as
            // Tool.bundle. The depth falls by one at each level and ends the recursion at zero.
            auto nested = appBundles(join(in, name), depth - 1);
            result.insert(result.end(), nested.begin(), nested.end());
        }
    }
    return result;
}

// Tries the places where bundles of different layouts keep their property list. A file that cannot
// be read or whose top value is not a dictionary does not end the search; the next place is tried.
std::optional<Dictionary> AppInventory::infoPlist(const std::string& bundlePath) {
    for (const char* candidate : {"Contents/Info.plist", "Info.plist", "Resources/Info.plist"}) {
        if (auto value = platform::readPropertyList(join(bundlePath, candidate))) {
            if (const auto* dictionary = value->as<Dictionary>()) {
                return *dictionary;
            }
        }
    }
    return std::nullopt;
}

// A bundle without a property list or with no identifier gives nothing. The name falls back from
// the display name to the bundle name and then to the file name, so Notes.app without either is
// called Notes.
std::optional<InstalledApp> AppInventory::readApp(const std::string& at, bool isSystem) const {
    const auto plist = infoPlist(at);
    if (!plist) {
        return std::nullopt;
    }
    const auto identifier = text(*plist, "CFBundleIdentifier");
    if (!identifier || identifier->empty()) {
        return std::nullopt;
    }
    InstalledApp app;
    app.bundleID = *identifier;
    if (auto name = text(*plist, "CFBundleDisplayName")) {
        app.name = std::move(*name);
    } else if (auto bundleName = text(*plist, "CFBundleName")) {
        app.name = std::move(*bundleName);
    } else {
        app.name = withoutExtension(lastComponent(at));
    }
    for (const auto& row : componentTable) {
        const std::string folder = join(at, row.folder);
        const std::string_view suffix = row.suffix;
        bool readable = false;
        // A bundle has few of these folders; a missing one lists no names and adds no components.
        for (const auto& name : sortedNames(folder, readable)) {
            const bool selected = suffix.empty() ? !name.starts_with('.') : name.ends_with(suffix);
            if (!selected) {
                continue;
            }
            BundleComponent component;
            component.kind = row.kind;
            component.name = withoutExtension(name);
            component.path = join(folder, name);
            if (const auto nested = infoPlist(component.path)) {
                component.bundleID = text(*nested, "CFBundleIdentifier");
            }
            // Helper tools without a property list are named by their identifier.
            if (!component.bundleID && suffix.empty()) {
                // The whole file name is taken, not component.name, which has lost the part after
                // its last dot.
                component.bundleID = name;
            }
            app.components.push_back(std::move(component));
        }
    }
    if (examineSignatures_) {
        app.signature = signatures_->signature(at);
    }
    app.version = text(*plist, "CFBundleShortVersionString");
    app.build = text(*plist, "CFBundleVersion");
    app.path = at;
    app.isSystem = isSystem;
    return app;
}

// Both runs of appOfEntry get the same entry, path and id, so the owner is prepared for just what
// the second one asks. The installation is not narrowed here, as that takes the programs of the
// other entries.
std::optional<InstalledApp> AppInventory::readDesktopEntry(const std::string& path,
                                                           std::optional<std::string> id) const {
    const auto entry = entryAt(path, desktopEntryLinkRoots_);
    if (!entry) {
        return std::nullopt;
    }
    const PackageOwner owner =
        ownersFor([&](const PackageOwner& ask) { appOfEntry(*entry, path, id, ask); });
    // The id may be moved only now, after the recording run above has used it.
    auto app = appOfEntry(*entry, path, std::move(id), owner);
    if (app && examineSignatures_) {
        // The reader takes a list, so the one application goes in alone and its signature, if
        // there is one, is the first of the result.
        auto signatures = signatures_->signatures({*app});
        if (!signatures.empty()) {
            app->signature = std::move(signatures.front());
        }
    }
    return app;
}

std::optional<InstalledApp> AppInventory::appOfEntry(const platform::DesktopEntry& entry,
                                                     const std::string& path,
                                                     std::optional<std::string> id,
                                                     const PackageOwner& owner) const {
    // Links, hidden (deleted) entries and entries whose program is gone install nothing.
    if (!platform::installsApplication(entry)) {
        return std::nullopt;
    }
    // Without an id the entry's file name is used. Either way the ending goes:
    // org.gnome.Maps.desktop gives org.gnome.Maps, and a file named just ".desktop" leaves nothing
    // and is refused.
    std::string identifier = std::move(id).value_or(lastComponent(path));
    if (identifier.ends_with(".desktop")) {
        identifier.resize(identifier.size() - std::string_view(".desktop").size());
    }
    if (identifier.empty()) {
        return std::nullopt;
    }
    InstalledApp app;
    app.bundleID = identifier;
    app.name = entry.name;
    app.version = entry.version;
    app.path = path;
    app.noDisplay = entry.noDisplay;
    // The program and the sandbox identifier, where there is one, are what the data of the
    // application is named after besides the entry itself.
    const auto program = platform::entryProgram(entry);
    if (program) {
        // The program is kept as a component with its path as the entry names it, links
        // unresolved; InstalledApp carries no bundle identifier for it.
        app.components.push_back(
            BundleComponent{"helper", std::nullopt, lastComponent(*program), *program});
    }
    app.installation = appInstallationOf(entry, path, program, home_, owner, packageRoot_);
    // isCore is handed the application as filled so far, so whatever it reads has to be set above
    // this line.
    app.isSystem = CoreDesktopApps::isCore(app);
    app.categories = entry.categories;
    for (const auto& sandboxID : {entry.flatpakID, entry.snapName}) {
        // An identifier equal to the entry's own would only repeat it. The entry org.gimp.GIMP
        // with the same flatpak id adds nothing, while firefox_firefox with the snap name firefox
        // adds a component, whose path is the entry itself.
        if (sandboxID && *sandboxID != identifier) {
            app.components.push_back(BundleComponent{"helper", *sandboxID, *sandboxID, path});
        }
    }
    return app;
}

} // namespace orvane
