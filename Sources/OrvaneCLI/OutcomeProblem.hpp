#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/Quarantine/CleanupOutcome.hpp"

#include <optional>
#include <string>

namespace orvane::cli {

// Why an item was not moved, as the agent commands report it: a refusal's message, or the
// executor's text for a failed or skipped item. None for an item quarantined or deleted.
std::optional<std::string> outcomeProblem(const CleanupOutcome& outcome);

// The problem of the item at `path` as the agent commands report it: the path and why, and
// where the quarantine cannot hold the contents of the user's trash on another volume, the
// command that empties it for good instead. None for an item quarantined or deleted.
std::optional<JSONValue::Object> problemOf(const std::string& path, const CleanupOutcome& outcome);

} // namespace orvane::cli
