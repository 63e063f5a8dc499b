#pragma once

#include <string>
#include <string_view>

namespace orvane {

// The text of the index search as the index is asked for it: Unicode space separators and
// tabs removed from both ends (line ends stay, since they are not what a user types there).
std::string trimmedSearchQuery(std::string_view query);

} // namespace orvane
