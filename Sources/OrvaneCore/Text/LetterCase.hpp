#pragma once

#include <string>
#include <string_view>

namespace orvane {

// Full Unicode lower-casing in the root locale, so a name's key does not depend on the
// user's language; plain ASCII needs no ICU. Invalid UTF-8 is lower-cased byte by byte.
std::string lowercased(std::string_view text);

} // namespace orvane
