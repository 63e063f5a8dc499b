#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::graphemes {

// User-perceived characters (extended grapheme clusters) of UTF-8 text; invalid bytes are
// first repaired, each replacement counting as one character.
std::size_t count(std::string_view text);

// The first `limit` characters of `text` (repaired as above), whole clusters only.
std::string prefix(std::string_view text, std::size_t limit);

} // namespace orvane::graphemes
