/*
 * Builds the list of background-job folders by passing three fixed macOS paths through the place
 * map.
 */
#include "OrvaneStorage/Evidence/LaunchJobFolder.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

namespace orvane {

std::vector<LaunchJobFolder> LaunchJobFolder::standard(const platform::PlaceMap& places) {
    const std::vector<LaunchJobFolder> fixed{
        {PathUtil::join(places.home(), "Library/LaunchAgents"),
         "start-up item: starts by itself when you log in"},
        {"/Library/LaunchAgents", "start-up item for all users: starts by itself at login"},
        {"/Library/LaunchDaemons", "service: starts at boot and runs as root"},
    };
    std::vector<LaunchJobFolder> folders;
    for (const auto& folder : fixed) {
        const auto here = places.linuxPlaces(folder.path);
        // An empty answer keeps the given folder with its default format.
        if (here.empty()) {
            folders.push_back(folder);
        }
        for (const auto& place : here) {
            // Every replacement inherits the role of the folder it stands for, while its format is
            // derived from the place itself.
            folders.push_back({place, folder.role, LaunchJobFile::formatOfPlace(place)});
        }
    }
    return folders;
}

} // namespace orvane
