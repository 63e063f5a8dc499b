/*
 * Turns bytes into hexadecimal text, with the form for many bytes built on the one for a single
 * byte.
 */
#include "Platform/HexDigits.hpp"

namespace orvane::platform {

void appendHexDigits(std::string& text, unsigned char byte, HexLetters letters) {
    const char* digits = letters == HexLetters::lower ? "0123456789abcdef" : "0123456789ABCDEF";
    // 0xA7 gives digits[10], then digits[7]: "a7" in lower case.
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
}

std::string hexText(std::span<const unsigned char> bytes, HexLetters letters) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        appendHexDigits(text, byte, letters);
    }
    return text;
}

} // namespace orvane::platform
