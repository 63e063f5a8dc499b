#pragma once

#include "OrvaneCore/Records/Reading.hpp"

#include <string>

namespace orvane::cli {

// One reading as one line of text: "45.0 °C [undocumentedSMC]" when it has a value, else
// "n/a (reason)" for an unsupported or unavailable one and "n/a (?)" for any other.
std::string r(const Reading& reading);

} // namespace orvane::cli
