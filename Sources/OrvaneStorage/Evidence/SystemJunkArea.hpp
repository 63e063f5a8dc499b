#pragma once

#include "OrvaneStorage/Rules/RuleEngine.hpp"

#include <string_view>

namespace orvane {

// Whether `path` is, or lies inside, one of the system-wide folders that only hold caches
// and logs ("/Library/Caches", "/Library/Logs", "/private/var/log" and their places here)
// or the per-user temporary root that ends the rule engine's system data areas.
bool isSystemJunkArea(std::string_view path, const RuleEngine& rules);

} // namespace orvane
