#pragma once

#include "Platform/PlaceMap.hpp"

#include <set>
#include <string>
#include <string_view>

// Where an item lies, as far as the cleanup side judges by place alone.
namespace orvane::CleanupLocations {

// The rule ids that only say where an item lies, not what it is: a classification by one
// of them has no deciding rule.
const std::set<std::string, std::less<>>& genericLocationRules();
bool isGenericLocationRule(std::string_view ruleID);

// Whether `path` is an application's folder directly inside one of the application-data
// folders of `home` ("Application Support", "Containers", "Group Containers",
// "HTTPStorages", "WebKit" of the home's Library, and their places here).
bool isAppDataLocation(std::string_view path, std::string_view home);
bool isAppDataLocation(std::string_view path, const platform::PlaceMap& places);

// Whether `path` lies where applications keep what the user made or set: inside one of the
// application-data folders of `home` at any depth (~/.config, ~/.local/share, each flatpak's
// or snap's folder), or a hidden folder of the home folder or inside one. What a rule there
// calls a cache or log is told apart by its classification, not here.
bool isUsersDataPlace(std::string_view path, std::string_view home);
bool isUsersDataPlace(std::string_view path, const platform::PlaceMap& places);

} // namespace orvane::CleanupLocations
