#pragma once

#include "Platform/PlaceMap.hpp"

#include <string>
#include <string_view>
#include <vector>

// The home folders left out of a scan unless the application may read them all or the
// user chose to be asked folder by folder. Full Disk Access has no counterpart here and
// counts as granted; the list goes through the place map like every fixed list.
namespace orvane::PrivacyProtectedLocations {

// The 22 folders under `home`, in their fixed order, each replaced by its places here
// where it has any.
std::vector<std::string> paths(std::string_view home);
std::vector<std::string> paths(const platform::PlaceMap& places);

} // namespace orvane::PrivacyProtectedLocations
