#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneMetrics/Health/StartupScope.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// One launch job found on disk; `plistPath` is its identity.
struct StartupItem {
    std::string label;
    std::string plistPath;
    StartupScope domain = StartupScope::userAgent;
    std::optional<std::string> program;
    std::vector<std::string> arguments;
    bool runAtLoad = false;
    bool keepAlive = false;
    bool hasSchedule = false;
    // The service manager's own disabled (true) or enabled (false) override.
    std::optional<bool> disabledOverride;
    std::optional<bool> programExists;
    std::optional<std::string> ownerGuess;
    std::optional<std::string> teamID;
    std::optional<std::string> signingStatus;
    // The name a person knows the item by: a desktop entry's Name, a unit's Description.
    std::optional<std::string> displayName;

    const std::string& id() const { return plistPath; }
    // The user may switch the own agents, and the session start-up entries installed for
    // every user (switched for this user alone, through a copy of the user's).
    bool isManageable() const {
        return domain == StartupScope::userAgent ||
               (domain == StartupScope::globalAgent && isSessionEntry());
    }
    // A desktop entry the session starts at login, not a unit of the service manager.
    bool isSessionEntry() const { return plistPath.ends_with(".desktop"); }

    friend bool operator==(const StartupItem&, const StartupItem&) = default;
};

JSONValue toJSON(const StartupItem& item, DateForm dates = DateForm::secondsSince1970);
StartupItem fromJSON(const JSONValue& value, std::type_identity<StartupItem>);

} // namespace orvane
