#include "OrvaneStorage/Rules/RuleEngine.hpp"

#include <cstdlib>

namespace orvane {

std::optional<std::string> RuleEngine::userTempRoot() {
    const char* configured = std::getenv("TMPDIR");
    std::string root = configured != nullptr ? configured : "";
    if (root.empty() || root.front() != '/' || root.size() > 1024) {
        root = "/tmp";
    }
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

std::vector<std::string> RuleEngine::systemDataAreas(const std::optional<std::string>& userTemp) {
    std::vector<std::string> areas = {
        "/Library/Caches",       "/Library/Logs",
        "/Library/Updates",      "/Library/Application Support",
        "/Library/Developer",    "/private/var/log",
        "/Users/Shared",         "/Applications",
        "/Library/LaunchAgents", "/Library/LaunchDaemons",
    };
    if (userTemp) {
        areas.push_back(*userTemp);
    }
    return areas;
}

std::vector<std::string> RuleEngine::systemDataPlaces(const platform::PlaceMap& places,
                                                      const std::optional<std::string>& userTemp) {
    std::vector<std::string> areas = systemDataAreas(std::nullopt);
    if (userTemp) {
        const auto& shared = platform::PlaceMap::sharedTemporaryFolders();
        areas.insert(areas.end(), shared.begin(), shared.end());
        areas.push_back(*userTemp);
    }
    return places.folders(areas);
}

} // namespace orvane
