/*
 * Strips pasted text at both ends by alternating the ASCII trim with a pass over multi-byte
 * Unicode blanks; the result is still a view into the caller's text.
 */
#include "Platform/Trim.hpp"

namespace orvane::platform {
namespace {

constexpr std::string_view unicodeBlanks[] = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001",
                                              "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                              "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
                                              "\u2029", "\u202F", "\u205F", "\u3000"};

} // namespace

std::string_view trimmedOfPastedBlanks(std::string_view text) {
    bool changed = true;
    // Removing one kind of blank can uncover the other. With a no-break space, a space and "x",
    // round one leaves " x", round two "x", and round three changes nothing and ends the loop.
    while (changed && !text.empty()) {
        changed = false;
        const auto ascii = trimmed(text);
        if (ascii.size() != text.size()) {
            text = ascii;
            changed = true;
        }
        for (const std::string_view blank : unicodeBlanks) {
            if (text.starts_with(blank)) {
                text.remove_prefix(blank.size());
                changed = true;
            }
            if (text.ends_with(blank)) {
                text.remove_suffix(blank.size());
                changed = true;
            }
        }
    }
    return text;
}

} // namespace orvane::platform
