/*
 * Maps each launch domain to the folder of its property lists; only the user's folder is built
 * from the home path.
 */
#include "OrvaneMetrics/Health/LaunchDomain.hpp"

namespace orvane {

std::string directory(LaunchDomain domain, std::string_view home) {
    switch (domain) {
    case LaunchDomain::userAgent:
        return std::string(home) + "/Library/LaunchAgents";
    case LaunchDomain::globalAgent:
        return "/Library/LaunchAgents";
    case LaunchDomain::globalDaemon:
        return "/Library/LaunchDaemons";
    case LaunchDomain::systemAgent:
        return "/System/Library/LaunchAgents";
    case LaunchDomain::systemDaemon:
        return "/System/Library/LaunchDaemons";
    }
    // Reached only by a value outside the enumerators, since every case returns.
    return {};
}

} // namespace orvane
