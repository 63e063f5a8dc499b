#pragma once

#include <string>
#include <string_view>
#include <vector>

// The home folders left out of a scan unless the application may read them all or the
// user chose to be asked folder by folder.
namespace orvane::PrivacyProtectedLocations {

// The 22 absolute folders under `home`, in their fixed order.
std::vector<std::string> paths(std::string_view home);

} // namespace orvane::PrivacyProtectedLocations
