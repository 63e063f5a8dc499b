#include "OrvaneCore/Text/LetterCase.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/AsciiCase.hpp"

#include <algorithm>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orvane {

std::string lowercased(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || !isValidUTF8(text)) {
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
