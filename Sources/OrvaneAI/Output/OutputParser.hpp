#pragma once

#include "OrvaneAI/Output/ModelClassification.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string_view>

namespace orvane::OutputParser {

// The first object in `text` whose opening brace comes first among all braces whose
// balanced span (strings delimited by double quotes only) parses as strict JSON; none when
// there is no such span. Never throws.
std::optional<JSONValue> extractObject(std::string_view text);

// The classification in a model's answer. Members are read in the order category, risk,
// action, confidence, reason, consequence and the first that does not fit is reported.
// Throws OutputParseError.
ModelClassification classification(std::string_view answer);

} // namespace orvane::OutputParser
