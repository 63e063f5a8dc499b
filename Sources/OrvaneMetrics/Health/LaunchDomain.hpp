#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// Where a launch job's property list lies. The table order is the order of all domains.
enum class LaunchDomain {
    userAgent,
    globalAgent,
    globalDaemon,
    systemAgent,
    systemDaemon,
};

inline constexpr EnumText::Table<LaunchDomain, 5> launchDomainTexts{{
    {LaunchDomain::userAgent, "userAgent"},
    {LaunchDomain::globalAgent, "globalAgent"},
    {LaunchDomain::globalDaemon, "globalDaemon"},
    {LaunchDomain::systemAgent, "systemAgent"},
    {LaunchDomain::systemDaemon, "systemDaemon"},
}};

inline constexpr auto allLaunchDomains = EnumText::cases(launchDomainTexts);

constexpr std::string_view rawValue(LaunchDomain domain) {
    return EnumText::text(launchDomainTexts, domain);
}

constexpr std::optional<LaunchDomain> launchDomain(std::string_view text) {
    return EnumText::find(launchDomainTexts, text);
}

// The domain's folder of property lists in the system's own terms; only the user's agents
// depend on the home folder. The inventory maps these to this machine's places.
std::string directory(LaunchDomain domain, std::string_view home);

inline JSONValue toJSON(LaunchDomain domain) {
    return JSONValue(rawValue(domain));
}

inline LaunchDomain fromJSON(const JSONValue& value, std::type_identity<LaunchDomain>) {
    return EnumText::decode(launchDomainTexts, value, "launch domain");
}

} // namespace orvane
