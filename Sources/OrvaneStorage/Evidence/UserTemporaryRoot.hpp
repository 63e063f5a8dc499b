#pragma once

#include "OrvaneStorage/Rules/RuleEngine.hpp"

#include <optional>
#include <string>

namespace orvane {

// The per-user temporary root among the rule engine's system data areas: the first area
// under "/private/var/folders/", else here the area that is the user's temporary folder
// ($TMPDIR or "/tmp"); none when the areas hold neither.
std::optional<std::string> userTemporaryRoot(const RuleEngine& rules);

} // namespace orvane
