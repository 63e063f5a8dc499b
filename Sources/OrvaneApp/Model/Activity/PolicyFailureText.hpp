#pragma once

#include "OrvaneMetrics/Policies/PolicyFailure.hpp"

#include <string>
#include <string_view>

namespace orvane {

// The sentence shown when a process policy for the process called `name` was refused. The
// name and the failure's text are inserted as given: nothing is quoted, trimmed or ended.
std::string describe(const PolicyFailure& failure, std::string_view name);

} // namespace orvane
