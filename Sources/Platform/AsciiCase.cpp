/*
 * Case folding and an ASCII test that work byte by byte, so UTF-8 sequences pass through unchanged
 * and an empty text counts as ASCII.
 */
#include "Platform/AsciiCase.hpp"

#include <algorithm>

namespace orvane::platform {

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace orvane::platform
