#pragma once

#include <string>
#include <string_view>

namespace orvane::platform {

// A field of a kernel table (/proc/self/mountinfo, /proc/swaps) with its escapes undone:
// the kernel writes a space, tab, newline or backslash inside a field as a backslash and
// three octal digits, so that fields stay separated by white space.
inline std::string unescapedKernelField(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

} // namespace orvane::platform
