#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::PromptSanitizer {

// Removes chat-control tokens (and their halves), then every control, zero-width and
// direction-control character except tab and line feed, then caps the result at `maxLength`
// user-perceived characters; a cut text ends with "…" (so it has maxLength + 1 characters).
std::string text(std::string_view text, std::size_t maxLength);

// The same shape with every string sanitized (line feeds first made spaces) and capped at
// `maxStringLength`, every key sanitized and capped at 60; numbers, booleans and null as they
// were. When two keys become one, one of the members is kept.
JSONValue json(const JSONValue& value, std::size_t maxStringLength);

} // namespace orvane::PromptSanitizer
