#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The few Unicode rules the content, duplicate and attachment code needs, through ICU.
namespace orvane::UnicodeText {

// The number of user-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);

// The first `count` characters (grapheme clusters) of `text`.
std::string prefix(std::string_view text, std::size_t count);

} // namespace orvane::UnicodeText
