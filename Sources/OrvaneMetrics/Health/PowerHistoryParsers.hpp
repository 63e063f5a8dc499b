#pragma once

#include "OrvaneMetrics/Health/PowerEvent.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Readers of the power-management tool's statistics and log output. Neither fails: lines
// that do not fit are skipped.
namespace orvane::PowerHistory {

// "Name: 12" lines into a map; a later line with the same name replaces the earlier value.
std::map<std::string, std::int64_t> parseStats(std::string_view text);

// Sleep, wake, start, shutdown and restart lines, stamped "yyyy-MM-dd HH:mm:ss +hhmm", in
// line order.
std::vector<PowerEvent> parseLog(std::string_view text);

} // namespace orvane::PowerHistory
