#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/Evidence/ItemEvidence.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"

#include <optional>
#include <string>

// How the agent commands show one cleanup candidate.
namespace orvane::cli {

// "unjudged" without a verdict of the model in use; with one "recommended" when
// pre-selected, "offered" when the model offers it, else "keep".
std::string tier(const CleanupProposal& proposal);

// The candidate as one JSON object; an absent optional value is null, never a missing key.
// "modified_days" and "kind" are present only with evidence. Cannot fail.
JSONValue describe(const CleanupProposal& proposal, const std::optional<ItemEvidence>& evidence);

} // namespace orvane::cli
