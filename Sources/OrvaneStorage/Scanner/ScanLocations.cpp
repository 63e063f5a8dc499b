/*
 * Gives the folders each scan kind starts from, and tells package directories by their extension.
 * Fixed names are joined to the home of a place map, and the lists go through its folders() call
 * where a kind needs it; the quick and full home kinds also take the system data areas from the
 * rule engine. Overloads that take a home path or nothing build the place map first and then call
 * the one that takes it. The package check looks a lower-cased extension up in one shared set.
 */
#include "OrvaneStorage/Scanner/ScanLocations.hpp"

#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "Platform/AsciiCase.hpp"

#include <algorithm>
#include <array>

namespace orvane::ScanLocations {

namespace {

std::vector<std::string> underHome(std::string_view home,
                                   std::initializer_list<std::string_view> entries) {
    std::vector<std::string> result;
    result.reserve(entries.size());
    for (const std::string_view entry : entries) {
        std::string root(home);
        root += '/';
        root += entry;
        result.push_back(std::move(root));
    }
    return result;
}

void append(std::vector<std::string>& to, std::vector<std::string> more) {
    // `more` is taken by value, so its strings can be moved out without touching a list the caller
    // keeps.
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

} // namespace

std::vector<std::string> systemData() {
    return systemData(platform::PlaceMap::forRunningUser());
}

std::vector<std::string> systemData(const platform::PlaceMap& places) {
    return RuleEngine::systemDataPlaces(places, RuleEngine::userTempRoot());
}

std::vector<std::string> onDemandRoots(const platform::PlaceMap& places) {
    std::string homeCaches(places.home());
    homeCaches += "/Library/Caches";
    auto result = places.folders({"/Library/Caches", homeCaches, "/private/var/folders"});
    // userTempRoot() may give nothing and takes no home, so its result does not depend on
    // `places`; the search keeps a folder already in the list from being given twice.
    if (auto temporary = RuleEngine::userTempRoot()) {
        if (std::find(result.begin(), result.end(), *temporary) == result.end()) {
            result.push_back(std::move(*temporary));
        }
    }
    return result;
}

std::vector<std::string> roots(ScanKind kind, std::string_view home) {
    return roots(kind, platform::PlaceMap::forHome(home));
}

std::vector<std::string> roots(ScanKind kind, const platform::PlaceMap& places) {
    const std::string_view home = places.home();
    std::vector<std::string> result;
    switch (kind) {
    case ScanKind::quick:
        result = underHome(home, {"Library/Caches", "Library/Logs", ".Trash", "Library/Developer",
                                  "Downloads", "Library/Application Support", "Library/Containers",
                                  "Library/Group Containers"});
        result = places.folders(result);
        // Added after folders() has run on the names above: systemData() takes `places` itself, so
        // its results are not passed through here.
        append(result, systemData(places));
        break;
    case ScanKind::fullHome:
        result.emplace_back(home);
        append(result, systemData(places));
        break;
    case ScanKind::fullVolume:
        result = places.folders(
            {"/Users", "/Applications", "/Library", "/private", "/opt", "/usr/local"});
        // Every home lies below the accounts' folder on macOS; here the user's own may lie
        // anywhere, even on a volume of its own below a system folder.
        if (std::find(result.begin(), result.end(), home) == result.end()) {
            // Only an equal path counts as present: a home of /home/u is added even when /home is
            // listed.
            result.emplace_back(home);
        }
        break;
    case ScanKind::developer: {
        result = underHome(home, {"Library/Developer",
                                  "Library/Caches",
                                  ".npm",
                                  ".pnpm-store",
                                  "Library/pnpm",
                                  ".yarn",
                                  ".cache",
                                  ".cargo",
                                  ".rustup",
                                  ".gradle",
                                  ".m2",
                                  ".android",
                                  ".cocoapods",
                                  "Library/Android",
                                  ".docker",
                                  "Library/Containers/com.docker.docker",
                                  "Projects",
                                  "Developer",
                                  "Code",
                                  "src",
                                  "Work",
                                  "go"});
        result.emplace_back("/opt/homebrew/Caskroom");
        // Although it lies below Library/Caches above, the entry is given to the place map by
        // name, so that it can have places of its own.
        append(result, underHome(home, {"Library/Caches/Homebrew"}));
        result = places.folders(result);
        break;
    }
    case ScanKind::aiTools:
        result = underHome(
            home,
            {".claude", ".codex", ".cursor", ".vscode", ".ollama", ".lmstudio", ".cache/lm-studio",
             ".cache/huggingface", "Library/Application Support/Claude",
             "Library/Application Support/Cursor", "Library/Application Support/Code",
             "Library/Application Support/LM Studio", "Library/Application Support/com.openai.chat",
             "Library/Caches/claude-cli-nodejs"});
        result = places.folders(result);
        break;
    // This kind has no fixed roots, so the list comes back empty.
    case ScanKind::custom:
        break;
    }
    return result;
}

const std::unordered_set<std::string>& packageExtensions() {
    // Built on the first call, which the language makes thread-safe, and kept until the program
    // ends, so the reference stays valid. Entries must be lower case, since isPackageName()
    // lower-cases before it looks them up.
    static const std::unordered_set<std::string> extensions = {
        "app",          "bundle",        "framework",    "plugin",    "kext",          "appex",
        "xpc",          "photoslibrary", "musiclibrary", "tvlibrary", "xcarchive",     "xcodeproj",
        "xcworkspace",  "playground",    "rtfd",         "pkg",       "mpkg",          "prefpane",
        "qlgenerator",  "saver",         "component",    "docset",    "imovielibrary", "fcpbundle",
        "sparsebundle", "lproj",         "dsym",         "xcassets",  "logicx",        "band",
        "key",          "pages",         "numbers",      "scptd",     "action",        "workflow",
        "vst",          "vst3",          "aaplibrary",
    };
    return extensions;
}

bool isPackageName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: .app gives false, while .x.app has its
    // last dot at position 2 and goes on.
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    // ASCII lower-casing is enough: every package extension is ASCII.
    const std::string extension = platform::asciiLowercased(name.substr(dot + 1));
    // A name such as "data." ends in its dot and leaves nothing to look up.
    if (extension.empty()) {
        return false;
    }
    return packageExtensions().contains(extension);
}

} // namespace orvane::ScanLocations
