#pragma once

#include <string>
#include <string_view>

// Paths and names compared as text: canonically equivalent spellings (a precomposed and a
// decomposed accented letter) are equal, in equality and in prefix tests alike. Bytes that
// are not UTF-8 compare as they are.
namespace orvane::CanonicalText {

// The composed (NFC) form; the bytes unchanged when they are not valid UTF-8.
std::string composed(std::string_view text);

bool equal(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, both taken in composed form.
bool hasPrefix(std::string_view text, std::string_view prefix);

} // namespace orvane::CanonicalText
