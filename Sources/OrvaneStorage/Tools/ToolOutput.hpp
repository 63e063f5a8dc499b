#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers shared by the parsers of tools' output.
namespace orvane::ToolOutput {

// The lines of `text` (split at line feeds) with spaces and tabs trimmed from both ends;
// lines left empty are dropped.
std::vector<std::string_view> trimmedLines(std::string_view text);

// `text` read whole as a decimal number of digits and at most one "."; nothing for anything
// else, including an empty text.
std::optional<double> decimalNumber(std::string_view text);

// `text` read whole as a decimal integer: an optional "+" or "-", then digits only, within
// the signed 64-bit range; nothing otherwise.
std::optional<std::int64_t> decimalInteger(std::string_view text);

// `number` × `multiplier` truncated toward zero, or nothing when the product is not finite
// or lies outside the signed 64-bit range: a figure no real tool prints is dropped rather
// than turned into a wrong one.
std::optional<std::int64_t> byteCount(double number, double multiplier);

// The last `limit` user-perceived characters of `text` (whole grapheme clusters), invalid
// UTF-8 repaired first.
std::string lastCharacters(std::string_view text, std::size_t limit);

} // namespace orvane::ToolOutput
