#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text as the rules compare it: fully lower-cased and in canonical composed form, so that
// two canonically equivalent names compare equal byte for byte, and split into the
// characters a user perceives.
namespace orvane::MatchText {

// Full Unicode lower-casing, then NFC. Invalid UTF-8 is repaired first.
std::string folded(std::string_view text);

// The user-perceived characters (extended grapheme clusters) of `text`, in order.
std::vector<std::string> characters(std::string_view text);

} // namespace orvane::MatchText
