#include "OrvaneStorage/Rules/RuleEngine.hpp"

namespace orvane {

std::optional<std::string> RuleEngine::userTempRoot() {
    return std::nullopt;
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

} // namespace orvane
