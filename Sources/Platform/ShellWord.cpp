/*
 * Strips the quoting from one shell word in a single pass, with `quote` holding the quote
 * character still open, or 0 outside quotes. Adjacent pieces join, so a"b c"'d' gives ab cd.
 */
#include "Platform/ShellWord.hpp"

namespace orvane::platform {

std::string unquoted(std::string_view word) {
    std::string result;
    char quote = 0;
    for (std::size_t index = 0; index < word.size(); ++index) {
        const char c = word[index];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                result += c;
            }
        } else if (c == '\\' && index + 1 < word.size()) {
            // Taking the next character here keeps an escaped quote from opening or closing
            // anything.
            result += word[++index];
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else {
                result += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace orvane::platform
