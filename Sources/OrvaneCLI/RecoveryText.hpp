#pragma once

#include "OrvaneStorage/Quarantine/RecoveryReport.hpp"

#include <string>
#include <vector>

namespace orvane::cli {

// What settling the quarantine before a command did, as the lines the tool writes on standard
// error; none when there was nothing to settle or report.
std::vector<std::string> recoveryLines(const RecoveryReport& report);

} // namespace orvane::cli
