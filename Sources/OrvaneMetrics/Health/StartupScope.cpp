/*
 * Maps each startup scope to its folder path, using the home folder only for the user's agents.
 */
#include "OrvaneMetrics/Health/StartupScope.hpp"

namespace orvane {

std::string directory(StartupScope domain, std::string_view home) {
    switch (domain) {
    // The home path is joined as given: "/home/a" yields "/home/a/Library/LaunchAgents".
    case StartupScope::userAgent:
        return std::string(home) + "/Library/LaunchAgents";
    case StartupScope::globalAgent:
        return "/Library/LaunchAgents";
    case StartupScope::globalDaemon:
        return "/Library/LaunchDaemons";
    case StartupScope::systemAgent:
        return "/System/Library/LaunchAgents";
    case StartupScope::systemDaemon:
        return "/System/Library/LaunchDaemons";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

} // namespace orvane
