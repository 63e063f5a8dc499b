#include "OrvaneStorage/Inventory/AppInventory.hpp"

#include "OrvaneStorage/Inventory/Internal/FolderListing.hpp"
#include "OrvaneStorage/Inventory/Internal/InventoryText.hpp"
#include "Platform/DesktopEntry.hpp"

#include <array>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace orvane {

namespace {

using Dictionary = platform::PropertyListValue::Dictionary;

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

// The desktop-entry folders among the places of "/Applications" here (the others hold
// installed trees, not entries).
std::vector<std::string> desktopEntryFolders(const platform::PlaceMap& places) {
    auto folders = places.linuxPlaces("/Applications");
    std::erase_if(folders,
                  [](const std::string& folder) { return !folder.ends_with("/applications"); });
    return folders;
}

// Where entries that are symbolic links may lead: the flatpak installations, the system's
// and the add-on software's trees, the snap folder and the user's data folder (which holds
// the user's flatpak installation).
std::vector<std::string> desktopEntryLinkRootsOf(const platform::PlaceMap& places) {
    std::vector<std::string> roots = {"/var/lib/flatpak", "/usr", "/opt", "/var/lib/snapd"};
    const auto data = places.linuxPlaces(places.home() + "/Library/Application Support");
    if (!data.empty()) {
        roots.push_back(data.front());
    }
    return roots;
}

std::string join(const std::string& folder, std::string_view name) {
    return folder + "/" + std::string(name);
}

// Entry folders hold a few levels of vendor subfolders at most.
constexpr int entrySubfolderDepth = 3;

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
    const auto dot = name.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A program named by a desktop entry found on PATH, or the word itself when it names a
// path; nothing when it is found nowhere.
std::optional<std::string> programOnPath(const std::optional<std::string>& program) {
    if (!program || program->find('/') != std::string::npos) {
        return program;
    }
    const char* searchPath = std::getenv("PATH");
    std::string_view folders = searchPath != nullptr ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const std::string folder(folders.substr(0, colon));
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = join(folder, *program);
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The program of an Exec line (after `env` and its assignments) found on PATH.
std::optional<std::string> resolvedProgram(const std::optional<std::string>& exec) {
    return exec ? programOnPath(platform::execProgram(*exec)) : std::nullopt;
}

// Whether a TryExec program exists as an executable file: without it the entry's
// application is not installed.
bool tryExecFound(const std::string& tryExec) {
    const auto program = programOnPath(tryExec);
    return program && ::access(program->c_str(), X_OK) == 0;
}

// Whether `path` is a real folder (a symbolic link is not followed).
bool isRealFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

AppInventory::AppInventory(std::string home, Options options)
    : home_(std::move(home)), places_(platform::PlaceMap::forHome(home_)),
      applicationDirectories_(options.applicationDirectories.value_or(
          std::vector<ApplicationDirectory>{{"/Applications", false},
                                            {"/Applications/Utilities", false},
                                            {home_ + "/Applications", false},
                                            {"/System/Applications", true},
                                            {"/System/Applications/Utilities", true}})),
      userLibrary_(options.userLibrary.value_or(home_ + "/Library")),
      systemLibrary_(std::move(options.systemLibrary)),
      readContainerMetadata_(options.readContainerMetadata),
      examineSignatures_(options.examineSignatures),
      desktopEntryDirectories_(
          options.desktopEntryDirectories.value_or(desktopEntryFolders(places_))),
      desktopEntryLinkRoots_(
          options.desktopEntryLinkRoots.value_or(desktopEntryLinkRootsOf(places_))),
      signatures_(options.signatures != nullptr ? std::move(options.signatures)
                                                : SignatureReader::platformDefault()),
      packageStatus_(options.packageStatus.value_or("/var/lib/dpkg/status")) {}

std::vector<InstalledApp> AppInventory::installedApps() const {
    std::vector<InstalledApp> result;
    std::unordered_set<std::string> listed;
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
        if (directory.isSystem) {
            continue;
        }
        for (const auto& name : names) {
            if (name.ends_with(".app") || name.starts_with('.') || name == "Utilities") {
                continue;
            }
            for (const auto& bundle : appBundles(join(directory.path, name), 2)) {
                append(readApp(bundle, false));
            }
        }
    }
    // Entries of one folder and, a few levels down, of its subfolders, whose folders are
    // part of the entries' identifiers.
    const auto appendEntries = [&](const auto& self, const std::string& folder,
                                   const std::string& idPrefix, int depth) -> void {
        bool readable = false;
        for (const auto& name : sortedNames(folder, readable)) {
            if (name.starts_with('.')) {
                continue;
            }
            const std::string path = join(folder, name);
            if (name.ends_with(".desktop")) {
                append(readDesktopEntry(
                    path,
                    idPrefix + name.substr(0, name.size() - std::string_view(".desktop").size())));
            } else if (depth < entrySubfolderDepth && isRealFolder(path)) {
                self(self, path, idPrefix + name + "-", depth + 1);
            }
        }
    };
    for (const auto& directory : desktopEntryDirectories_) {
        appendEntries(appendEntries, directory, "", 0);
    }
    return result;
}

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
            auto nested = appBundles(join(in, name), depth - 1);
            result.insert(result.end(), nested.begin(), nested.end());
        }
    }
    return result;
}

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

std::optional<InstalledApp> AppInventory::readDesktopEntry(const std::string& path,
                                                           std::optional<std::string> id) const {
    const auto file = platform::desktopEntryFile(path, desktopEntryLinkRoots_);
    const auto entry = file ? platform::readDesktopEntry(*file) : std::nullopt;
    // Links, hidden (deleted) entries and entries whose program is gone install nothing.
    if (!entry || entry->type != "Application" || entry->hidden ||
        (entry->tryExec && !tryExecFound(*entry->tryExec))) {
        return std::nullopt;
    }
    std::string identifier = std::move(id).value_or(lastComponent(path));
    if (identifier.ends_with(".desktop")) {
        identifier.resize(identifier.size() - std::string_view(".desktop").size());
    }
    if (identifier.empty()) {
        return std::nullopt;
    }
    InstalledApp app;
    app.bundleID = identifier;
    app.name = entry->name;
    app.version = entry->version;
    app.path = path;
    // The program and the sandbox identifier, where there is one, are what the data of the
    // application is named after besides the entry itself.
    if (const auto program = resolvedProgram(entry->exec)) {
        app.components.push_back(
            BundleComponent{"helper", std::nullopt, lastComponent(*program), *program});
    }
    for (const auto& sandboxID : {entry->flatpakID, entry->snapName}) {
        if (sandboxID && *sandboxID != identifier) {
            app.components.push_back(BundleComponent{"helper", *sandboxID, *sandboxID, path});
        }
    }
    if (examineSignatures_) {
        app.signature = signatures_->signature(path);
    }
    return app;
}

} // namespace orvane
