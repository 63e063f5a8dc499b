#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// Where a launch job's property list lies. The table order is the order of all domains.
enum class StartupScope {
    userAgent,
    globalAgent,
    globalDaemon,
    systemAgent,
    systemDaemon,
};

inline constexpr EnumText::Table<StartupScope, 5> startupScopeTexts{{
    {StartupScope::userAgent, "userAgent"},
    {StartupScope::globalAgent, "globalAgent"},
    {StartupScope::globalDaemon, "globalDaemon"},
    {StartupScope::systemAgent, "systemAgent"},
    {StartupScope::systemDaemon, "systemDaemon"},
}};

inline constexpr auto allStartupScopes = EnumText::cases(startupScopeTexts);

constexpr std::string_view rawValue(StartupScope domain) {
    return EnumText::text(startupScopeTexts, domain);
}

constexpr std::optional<StartupScope> startupScope(std::string_view text) {
    return EnumText::find(startupScopeTexts, text);
}

// The domain's folder of property lists in the system's own terms; only the user's agents
// depend on the home folder. The inventory maps these to this machine's places.
std::string directory(StartupScope domain, std::string_view home);

inline JSONValue toJSON(StartupScope domain) {
    return JSONValue(rawValue(domain));
}

inline StartupScope fromJSON(const JSONValue& value, std::type_identity<StartupScope>) {
    return EnumText::decode(startupScopeTexts, value, "launch domain");
}

} // namespace orvane
