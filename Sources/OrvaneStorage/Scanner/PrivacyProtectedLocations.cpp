/*
 * Joins a fixed list of folder names to the home of a place map and returns what the map's
 * folders() makes of them; given only a home path, it builds the map first.
 */
#include "OrvaneStorage/Scanner/PrivacyProtectedLocations.hpp"

#include <array>

namespace orvane::PrivacyProtectedLocations {

std::vector<std::string> paths(std::string_view home) {
    return paths(platform::PlaceMap::forHome(home));
}

std::vector<std::string> paths(const platform::PlaceMap& places) {
    const std::string_view home = places.home();
    // The size must match the names: more than 22 will not compile, and with fewer the rest would
    // be empty views, each adding the home path with a bare slash at its end.
    static constexpr std::array<std::string_view, 22> folders = {
        "Desktop",
        "Documents",
        "Downloads",
        "Pictures",
        "Movies",
        "Music",
        "Library/Mail",
        "Library/Messages",
        "Library/Safari",
        "Library/Containers",
        "Library/Group Containers",
        "Library/Mobile Documents",
        "Library/Calendars",
        "Library/Reminders",
        "Library/HomeKit",
        "Library/Suggestions",
        "Library/Cookies",
        "Library/IdentityServices",
        "Library/Metadata/CoreSpotlight",
        "Library/Application Support/AddressBook",
        "Library/Application Support/CallHistoryDB",
        "Library/Application Support/com.apple.TCC",
    };
    std::vector<std::string> result;
    result.reserve(folders.size());
    for (const std::string_view folder : folders) {
        std::string path(home);
        path += '/';
        path += folder;
        result.push_back(std::move(path));
    }
    return places.folders(result);
}

} // namespace orvane::PrivacyProtectedLocations
