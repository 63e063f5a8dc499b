/*
 * Prepares text for comparison by the rules: `folded` gives equivalent names one spelling, and
 * `characters` cuts a text into the units that wildcards count. Both take a short way for pure
 * ASCII and use ICU on repaired UTF-8 for the rest.
 */
#include "OrvaneStorage/Rules/Internal/MatchText.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/AsciiCase.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace orvane::MatchText {

using platform::isASCII;

std::string folded(std::string_view text) {
    // Lower-cased ASCII is already in NFC, so the short way gives the same result as the full one.
    if (isASCII(text)) {
        return platform::asciiLowercased(text);
    }
    const std::string valid = repairedUTF8(text);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(valid);
    // The root locale keeps the result independent of the user's language; Turkish rules, for
    // instance, would lower "I" to a dotless letter.
    unicode.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted. If it is unavailable, the text
    // stays lower-cased but not normalised.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString normal = nfc->normalize(unicode, status);
        if (U_SUCCESS(status)) {
            unicode = normal;
        }
    }
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> result;
    if (isASCII(text)) {
        result.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // CR LF is one character; every other ASCII byte is one on its own.
            const std::size_t length =
                text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            result.emplace_back(text.substr(i, length));
            // The loop adds one itself, so this skips just the second byte of a CR LF pair.
            i += length - 1;
        }
        return result;
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(repairedUTF8(text));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        // Without the break rules, code points are the next best unit.
        for (int32_t i = 0; i < unicode.length();) {
            // Moves by code point, so a surrogate pair is not cut in two.
            const int32_t next = unicode.moveIndex32(i, 1);
            std::string segment;
            unicode.tempSubStringBetween(i, next).toUTF8String(segment);
            result.push_back(std::move(segment));
            i = next;
        }
        return result;
    }
    // The iterator refers to `unicode`, which must stay alive and unchanged while boundaries are
    // read.
    breaks->setText(unicode);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        std::string segment;
        // Each boundary pair encloses one character: "e" followed by a combining accent comes out
        // as a single element, so "?" matches both together.
        unicode.tempSubStringBetween(start, end).toUTF8String(segment);
        result.push_back(std::move(segment));
        start = end;
    }
    return result;
}

} // namespace orvane::MatchText
