/*
 * Compares text by its composed form, trying plain byte comparison first so that ICU is needed
 * only when non-ASCII text differs.
 */
#include "OrvaneStorage/Safety/CanonicalText.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/AsciiCase.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace orvane::CanonicalText {

using platform::isASCII;

std::string composed(std::string_view text) {
    // ASCII text is already composed. Invalid UTF-8 must not reach ICU's conversion, which puts
    // replacement characters for bad bytes and could make different names equal.
    if (isASCII(text) || !isValidUTF8(text)) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int>(text.size())));
    const icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::string out;
    result.toUTF8String(out);
    return out;
}

bool equal(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // Two ASCII strings that differ in bytes cannot be canonically equal.
    if (isASCII(a) && isASCII(b)) {
        return false;
    }
    return composed(a) == composed(b);
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
    if (text.starts_with(prefix)) {
        return true;
    }
    if (isASCII(text) && isASCII(prefix)) {
        return false;
    }
    // The composed temporaries live until the end of this expression, so the view stays valid for
    // the comparison.
    return std::string_view(composed(text)).starts_with(composed(prefix));
}

} // namespace orvane::CanonicalText
