/*
 * Counts and cuts text by user-perceived characters. Both functions answer plain ASCII from its
 * bytes and otherwise repair the UTF-8, convert it to UTF-16 and step through ICU's character
 * boundaries. Each call makes its own break iterator, so calls share no state here.
 */
#include "OrvaneStorage/Content/UnicodeText.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/AsciiCase.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orvane::UnicodeText {

using platform::isASCII;

std::size_t characterCount(std::string_view text) {
    if (isASCII(text)) {
        // Only CR LF joins two ASCII characters into one.
        std::size_t count = text.size();
        // "a\r\nb" has four bytes but counts as three characters.
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i - 1] == '\r' && text[i] == '\n') {
                --count;
            }
        }
        return count;
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(repairedUTF8(text));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || breaks == nullptr) {
        // Without a break iterator code points are counted, so a letter with a combining accent
        // counts as two.
        return static_cast<std::size_t>(unicode.countChar32());
    }
    // The iterator keeps a reference to the string, which must stay alive and unchanged while it
    // is in use.
    breaks->setText(unicode);
    std::size_t count = 0;
    for (std::int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) {
        ++count;
    }
    return count;
}

std::string prefix(std::string_view text, std::size_t count) {
    // A carriage return rules out the byte cut, which could split a CR LF pair.
    if (isASCII(text) && text.find('\r') == std::string_view::npos) {
        return std::string(text.substr(0, count));
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(repairedUTF8(text));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::string result;
    if (U_FAILURE(status) || breaks == nullptr) {
        unicode.tempSubString(0, static_cast<std::int32_t>(count)).toUTF8String(result);
        return result;
    }
    breaks->setText(unicode);
    std::int32_t end = 0;
    for (std::size_t taken = 0; taken < count; ++taken) {
        const std::int32_t next = breaks->next();
        if (next == icu::BreakIterator::DONE) {
            break;
        }
        // Boundaries are UTF-16 offsets, as tempSubString expects. When the text runs out early,
        // the last boundary stands and the whole text is returned.
        end = next;
    }
    unicode.tempSubString(0, end).toUTF8String(result);
    return result;
}

} // namespace orvane::UnicodeText
