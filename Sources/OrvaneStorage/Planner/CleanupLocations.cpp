/*
 * Judges paths by where they lie under the home folder, testing both the macOS-style places and
 * their Linux counterparts. isAppDataLocation wants a direct child of a data folder, while
 * isUsersDataPlace accepts any depth and hidden folders too. The overloads taking a home folder
 * build a place map on each call, so code testing many paths should keep one map and pass it in.
 */
#include "OrvaneStorage/Planner/CleanupLocations.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Inventory/KnownDataFolder.hpp"

#include <algorithm>
#include <array>

namespace orvane::CleanupLocations {

const std::set<std::string, std::less<>>& genericLocationRules() {
    // Built once, on the first call, so the returned reference stays valid for the rest of the
    // program.
    static const std::set<std::string, std::less<>> rules{
        "mac.user-caches", "mac.user-logs",  "mac.saved-state",      "mac.http-storages",
        "mac.app-support", "mac.containers", "mac.container-caches", "mac.group-containers",
    };
    return rules;
}

bool isGenericLocationRule(std::string_view ruleID) {
    // The set's transparent comparison lets a string_view be looked up without building a string.
    return genericLocationRules().contains(ruleID);
}

bool isAppDataLocation(std::string_view path, std::string_view home) {
    // Only an owned item reaches this test, so the map is made only for those.
    return isAppDataLocation(path, platform::PlaceMap::forHome(home));
}

namespace {

// Leaves out the folder itself, so a data folder as a whole does not count as something kept in
// it.
bool strictlyInside(std::string_view path, std::string_view folder) {
    return path != folder && PathUtil::isSameOrInside(path, folder);
}

constexpr std::array<std::string_view, 5> dataFolders{
    "Application Support", "Containers", "Group Containers", "HTTPStorages", "WebKit"};

} // namespace

bool isAppDataLocation(std::string_view path, const platform::PlaceMap& places) {
    // A folder a common application keeps under a name of its own (~/.zoom) is one as well;
    // its cache under the caches folder resets nothing.
    if (KnownDataFolder::at(path, places.home()) != nullptr) {
        // A known folder is decided here alone; the parent tests below are not reached for it.
        const auto caches = places.linuxPlaces(places.home() + "/Library/Caches");
        return std::none_of(caches.begin(), caches.end(), [&](const std::string& cache) {
            return PathUtil::isSameOrInside(path, cache);
        });
    }
    const std::string parent = PathUtil::parent(path).value_or("/");
    const std::string library = places.home() + "/Library/";
    // The state folder keeps applications' state beside their logs (see the rule engine).
    const auto stateFolders = places.linuxPlaces(library + "Logs");
    if (std::find(stateFolders.begin(), stateFolders.end(), parent) != stateFolders.end()) {
        return true;
    }
    // Comparing parents limits the match to one level: where ~/.config is a place of "Application
    // Support", ~/.config/app matches and ~/.config/app/cache does not.
    return std::any_of(dataFolders.begin(), dataFolders.end(), [&](std::string_view folder) {
        const std::string macPlace = library + std::string(folder);
        if (parent == macPlace) {
            return true;
        }
        const auto here = places.linuxPlaces(macPlace);
        return std::find(here.begin(), here.end(), parent) != here.end();
    });
}

bool isUsersDataPlace(std::string_view path, std::string_view home) {
    return isUsersDataPlace(path, platform::PlaceMap::forHome(home));
}

bool isUsersDataPlace(std::string_view path, const platform::PlaceMap& places) {
    const std::string& home = places.home();
    // This must come before the substr below, which relies on the path being longer than the home
    // folder.
    if (!strictlyInside(path, home)) {
        return false;
    }
    // Skipping the home folder and its slash turns "/home/u/.zoom/data" into ".zoom/data". Only
    // the first name counts: "/home/u/work/.git" goes on to the folder tests.
    if (path.substr(home.size() + 1).starts_with('.')) {
        return true;
    }
    const std::string library = home + "/Library/";
    return std::any_of(dataFolders.begin(), dataFolders.end(), [&](std::string_view folder) {
        const std::string macPlace = library + std::string(folder);
        if (strictlyInside(path, macPlace)) {
            return true;
        }
        const auto here = places.linuxPlaces(macPlace);
        return std::any_of(here.begin(), here.end(), [&](const std::string& place) {
            return strictlyInside(path, place);
        });
    });
}

} // namespace orvane::CleanupLocations
