#pragma once

#include "OrvaneStorage/Model/ScanKind.hpp"
#include "Platform/PlaceMap.hpp"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The fixed roots of each scan kind and the names that make a directory a package.
// The lists name macOS folders; each goes through the place map, so that an entry with
// places here is replaced by them and one without stays as given. Nothing here looks at
// the disk beyond what the place map reads: roots that do not exist are still given, and
// the scan reports them as missing.
namespace orvane::ScanLocations {

// The roots of a kind, built fresh on every call. `home` has no trailing slash.
std::vector<std::string> roots(ScanKind kind, std::string_view home);
// The same for the home folder of `places`.
std::vector<std::string> roots(ScanKind kind, const platform::PlaceMap& places);

// The system data areas, looked up on every call.
std::vector<std::string> systemData();
std::vector<std::string> systemData(const platform::PlaceMap& places);

// The temporary folders and the caches among the roots of the home of `places`: a busy
// machine changes them all the time, so they are measured again when they are looked at
// rather than followed file event by file event.
std::vector<std::string> onDemandRoots(const platform::PlaceMap& places);

// The lower-case extensions of package directories.
const std::unordered_set<std::string>& packageExtensions();

// Whether a directory of this name is a package: its extension after the last dot,
// in any letter case, is a package extension. Hidden names without another dot and
// names ending in a dot are not.
bool isPackageName(std::string_view name);

} // namespace orvane::ScanLocations
