/*
 * Recognises what the user installed in the home by fixed folder places and, for Wine, by markers
 * found on disk. HomeInstallation::at tests the Steam folders, then Node.js and Android, and
 * climbs the path looking for a Wine prefix only when none of those match. guardFor looks at the
 * classification first and turns a hit from at into the guard's sentence. Only the Wine result
 * carries a program prefix, so inUse answers false for the others.
 */
#include "OrvaneStorage/Guard/HomeInstallation.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <array>
#include <sys/stat.h>

namespace orvane {

namespace {

using platform::SystemFiles::entryExists;

std::string below(std::string_view home, std::string_view rest) {
    return std::string(home) + "/" + std::string(rest);
}

// Steam's folder in each of its packagings (~/.steam holds the links into the first).
constexpr std::array<std::string_view, 3> steamFolders{
    ".local/share/Steam", ".var/app/com.valvesoftware.Steam", ".steam"};

// Whether `path` is a cache Steam rebuilds: the compiled shaders of its library, or the
// flatpak's cache folder.
bool steamCache(std::string_view path, std::string_view steam) {
    // The path must already be known to be `steam` or to lie in it, so the rest is empty or starts
    // with a slash. "/cache" has 6 characters: "/cache/x" passes because rest[6] is a slash, while
    // "/cached" does not.
    const std::string_view rest = path.substr(steam.size());
    return rest.find("/steamapps/shadercache") != std::string_view::npos ||
           (steam.ends_with("com.valvesoftware.Steam") && rest.starts_with("/cache") &&
            (rest.size() == 6 || rest[6] == '/'));
}

// The Wine prefix `path` is or lies in: ~/.wine, or any folder of the home holding Wine's
// registry beside its C: drive, as every prefix a WINEPREFIX names does.
std::optional<std::string> winePrefix(std::string_view path, std::string_view home) {
    std::string folder(path);
    // For a path in the home the climb ends before the home itself: with home "/home/a" (7
    // characters), "/home/a/x" (9) is tested, and its parent, at 7, stops the loop. The budget
    // caps the climb at 40 folders.
    for (int budget = 40; budget > 0 && folder.size() > home.size() + 1; --budget) {
        if (folder == below(home, ".wine") ||
            (entryExists(folder + "/system.reg") && entryExists(folder + "/drive_c"))) {
            return folder;
        }
        folder = PathUtil::parent(folder).value_or("/");
    }
    return std::nullopt;
}

} // namespace

std::optional<HomeInstallation> HomeInstallation::at(std::string_view path, std::string_view home) {
    if (path == home || !PathUtil::isSameOrInside(path, home)) {
        return std::nullopt;
    }
    // Steam comes before the Wine test because Proton keeps Wine prefixes inside Steam's library;
    // those get Steam's description. A Steam cache ends the search at once with none.
    for (std::string_view folder : steamFolders) {
        const std::string steam = below(home, folder);
        if (PathUtil::isSameOrInside(path, steam)) {
            if (steamCache(path, steam)) {
                return std::nullopt;
            }
            return HomeInstallation{"installed games and save games", std::nullopt, std::nullopt};
        }
    }
    if (PathUtil::isSameOrInside(path, below(home, ".nvm"))) {
        return HomeInstallation{"installed Node.js versions", std::nullopt, std::nullopt};
    }
    if (PathUtil::isSameOrInside(path, below(home, ".android/avd"))) {
        return HomeInstallation{"Android virtual devices with their apps and data", std::nullopt,
                                std::nullopt};
    }
    if (winePrefix(path, home)) {
        return HomeInstallation{"a Windows installation made with Wine: its programs, documents "
                                "and settings",
                                "Wine", "wine"};
    }
    return std::nullopt;
}

bool HomeInstallation::insideWindowsUserFolders(std::string_view path, std::string_view home) {
    // The prefix is found first because it can be any folder; the "users" folder itself counts as
    // well as what lies in it.
    const auto prefix = winePrefix(path, home);
    return prefix && PathUtil::isSameOrInside(path, *prefix + "/drive_c/users");
}

bool HomeInstallation::inUse(const std::set<std::string>& runningNames) const {
    // A plain prefix match, so "wine" also covers "wineserver"; the names must arrive in lower
    // case.
    return programPrefix &&
           std::any_of(runningNames.begin(), runningNames.end(),
                       [&](const std::string& name) { return name.starts_with(*programPrefix); });
}

std::string HomeInstallation::guardReason() const {
    return "Your own data (" + description + "): offered for your decision, never pre-selected.";
}

std::optional<std::string> HomeInstallation::guardFor(std::string_view path, std::string_view home,
                                                      const Classification& classification) {
    const DataCategory category = classification.category;
    // Both conditions are needed: a cache category that comes only from a generic location rule
    // does not exempt the path.
    const bool comesBack = category == DataCategory::cache || category == DataCategory::log ||
                           category == DataCategory::buildArtifact ||
                           category == DataCategory::packageCache ||
                           category == DataCategory::temporary;
    if (CleanupGuard::specificRule(classification) && comesBack) {
        return std::nullopt;
    }
    const auto installation = at(path, home);
    return installation ? std::optional(installation->guardReason()) : std::nullopt;
}

} // namespace orvane
