/*
 * Lower-cases text through ICU, or byte by byte for ASCII and invalid UTF-8.
 */
#include "OrvaneCore/Text/LetterCase.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/AsciiCase.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orvane {

std::string lowercased(std::string_view text) {
    // Invalid input is kept from fromUTF8, which would replace malformed bytes with U+FFFD and so
    // change the result.
    if (platform::isASCII(text) || !isValidUTF8(text)) {
        return platform::asciiLowercased(text);
    }
    std::string out;
    icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

} // namespace orvane
