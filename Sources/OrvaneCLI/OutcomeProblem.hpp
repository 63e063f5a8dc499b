#pragma once

#include "OrvaneStorage/Quarantine/CleanupOutcome.hpp"

#include <optional>
#include <string>

namespace orvane::cli {

// Why an item was not moved, as the agent commands report it: a refusal's message, or the
// executor's text for a failed or skipped item. None for an item quarantined or deleted.
std::optional<std::string> outcomeProblem(const CleanupOutcome& outcome);

} // namespace orvane::cli
