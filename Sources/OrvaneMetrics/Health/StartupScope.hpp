#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// Where a start-up item is defined, in the scopes the system's own terms name (a user's, the
// machine's, the system's; agents and daemons). The table order is the order of all scopes.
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

// The scope's folder in the system's own terms; only the user's agents depend on the home
// folder. The inventory reads them only through the place map, as this machine's autostart
// folders and systemd unit folders.
std::string directory(StartupScope domain, std::string_view home);

inline JSONValue toJSON(StartupScope domain) {
    return JSONValue(rawValue(domain));
}

inline StartupScope fromJSON(const JSONValue& value, std::type_identity<StartupScope>) {
    return EnumText::decode(startupScopeTexts, value, "launch domain");
}

} // namespace orvane
