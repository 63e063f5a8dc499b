/*
 * Reads tool output as trimmed lines, checked numbers or a bounded tail. The functions share no
 * state, and number text that does not fit comes back as nullopt. The lines are views into the
 * caller's text, which must outlive them.
 */
#include "OrvaneStorage/Tools/ToolOutput.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/WholeNumber.hpp"
#include "Platform/Trim.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace orvane::ToolOutput {

std::vector<std::string_view> trimmedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Skips the line feed too; a last line without one would make end + 1 overshoot, so it is
        // clamped.
        text.remove_prefix(std::min(end + 1, text.size()));
        line = platform::trimmed(line, " \t");
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::optional<double> decimalNumber(std::string_view text) {
    // Keeps out signs, exponents and words such as "inf" that a floating-point parser can accept.
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    // all_of holds for an empty text, hence the separate test.
    if (text.empty() || !plain) {
        return std::nullopt;
    }
    return platform::wholeNumber<double>(text, std::chars_format::fixed);
}

std::optional<std::int64_t> decimalInteger(std::string_view text) {
    return platform::signedWholeNumber<std::int64_t>(text);
}

std::optional<std::int64_t> byteCount(double number, double multiplier) {
    const double product = std::trunc(number * multiplier);
    // 2^63 is exact as a double; every finite value below it and at or above -2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    // Checked before the cast, because converting an out-of-range double to an integer is
    // undefined.
    if (!std::isfinite(product) || product >= limit || product < -limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(product);
}

std::string lastCharacters(std::string_view text, std::size_t limit) {
    std::string repaired = repairedUTF8(text);
    // Every character takes at least one byte, so a short text is whole already.
    if (repaired.size() <= limit) {
        return repaired;
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(repaired);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::int32_t start = unicode.length();
    if (U_SUCCESS(status) && breaks) {
        breaks->setText(unicode);
        // Starts at the end and steps back one cluster per turn; start > 0 stops it at the
        // beginning of the text. A limit of 0 leaves an empty tail.
        start = breaks->last();
        for (std::size_t taken = 0; taken < limit && start > 0; ++taken) {
            start = breaks->previous();
        }
    } else {
        // Without the break rules, code points are the next best unit.
        start = unicode.moveIndex32(
            start, -static_cast<std::int32_t>(std::min<std::size_t>(limit, INT32_MAX)));
    }
    std::string tail;
    // Both bounds count UTF-16 units, not bytes of repaired.
    unicode.tempSubStringBetween(start, unicode.length()).toUTF8String(tail);
    return tail;
}

} // namespace orvane::ToolOutput
