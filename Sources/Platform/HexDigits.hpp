#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace orvane::platform {

// Which letters stand for the digits ten to fifteen: lower case for digests and identifiers,
// upper case where a format asks for it (percent escapes, UUIDs).
enum class HexLetters { lower, upper };

// Appends the two hexadecimal digits of `byte`, high digit first.
void appendHexDigits(std::string& text, unsigned char byte, HexLetters letters = HexLetters::lower);

// `bytes` as hexadecimal text, two digits a byte.
std::string hexText(std::span<const unsigned char> bytes, HexLetters letters = HexLetters::lower);

} // namespace orvane::platform
