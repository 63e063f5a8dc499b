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

} // namespace orvane::CleanupLocations
