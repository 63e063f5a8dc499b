#pragma once

#include <string_view>

// Text without the blanks around it. Callers differ in what a blank is (a unit file keeps
// line breaks for its own parser, a device-tree string ends in a NUL), so the set is theirs
// to name; a set holding a NUL must be a sized view, as a C string ends before it.
namespace orvane::platform {

// The blanks of C's isspace in the "C" locale.
inline constexpr std::string_view asciiBlanks = " \t\n\r\v\f";

constexpr std::string_view trimmed(std::string_view text, std::string_view blanks = asciiBlanks) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Text as people paste it: also without the Unicode spaces and separators around it
// (no-break space, the typographic spaces, line and paragraph separators, NEL).
std::string_view trimmedOfPastedBlanks(std::string_view text);

} // namespace orvane::platform
