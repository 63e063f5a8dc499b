/*
 * Turns power statistics and power log text into counters and events. Both parsers work through
 * the non-empty lines and pass over a line that does not fit, so one bad line does not spoil the
 * rest. A statistics line is cut at a colon into key and number; a log line must open with a time
 * stamp and a known event word, and its description then gives up the power source and charge.
 * Lengths in the log are counted in user-perceived characters, while ICU offsets are UTF-16 units.
 */
#include "OrvaneMetrics/Health/PowerHistoryParsers.hpp"

#include "Platform/WholeNumber.hpp"

#include <array>
#include <memory>
#include <optional>
#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvane::PowerHistory {

namespace {

// The views point into `text`, which must outlive them.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The bound includes the size itself: after a final line break `start` equals it, and the
    // empty piece found there is dropped.
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        const auto line =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!line.empty()) {
            lines.push_back(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// Spaces and tabs, every Unicode space separator included, never a line break.
icu::UnicodeString trimmedBlanks(const icu::UnicodeString& text) {
    std::int32_t start = 0;
    std::int32_t end = text.length();
    // Steps by whole code points, so a surrogate pair is never cut in half.
    while (start < end && u_isblank(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    while (end > start) {
        const auto previous = text.moveIndex32(end, -1);
        if (!u_isblank(text.char32At(previous))) {
            break;
        }
        end = previous;
    }
    return icu::UnicodeString(text, start, end - start);
}

// Offsets of the user-perceived characters of `text`, the end included.
std::vector<std::int32_t> characterBoundaries(icu::BreakIterator& characters,
                                              const icu::UnicodeString& text) {
    std::vector<std::int32_t> boundaries;
    // The iterator is shared between calls; the offsets are copied out because the next setText
    // replaces its text. A text of n characters gives n + 1 offsets: "abc" gives 0, 1, 2, 3, and
    // an empty text gives just 0.
    characters.setText(text);
    for (auto offset = characters.first(); offset != icu::BreakIterator::DONE;
         offset = characters.next()) {
        boundaries.push_back(offset);
    }
    return boundaries;
}

// Reads two ASCII digits, "07" as 7. The caller must make sure that `at + 1` lies inside the text;
// `value` is left alone on failure.
bool twoDigits(std::string_view text, std::size_t at, int& value) {
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') {
        return false;
    }
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return true;
}

// Days from 1970-01-01 in the Gregorian calendar, negative before it. Years are counted from
// March, so that a leap day falls at the end. For 1970-01-01 the year becomes 1969, the era 4, the
// year of the era 369, the day of the year 306 and the day of the era 135080; 584388 + 135080 -
// 719468 is 0.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    // Integer division rounds toward zero, so negative years are shifted by 399 first to round
    // down: -1 belongs to era -1.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // The -3 wraps as an unsigned value, yet the sum comes out right: March gives 0, April 1,
    // February 11.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// "yyyy-MM-dd HH:mm:ss +hhmm", fixed form, the offset fixing the instant.
std::optional<Date> stamp(std::string_view text) {
    // The length is tested first, which keeps every fixed index here and in the digit reads within
    // the text.
    if (text.size() != 25 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':' || text[19] != ' ' ||
        (text[20] != '+' && text[20] != '-')) {
        return std::nullopt;
    }
    int century = 0, yearInCentury = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int offsetHours = 0, offsetMinutes = 0;
    if (!twoDigits(text, 0, century) || !twoDigits(text, 2, yearInCentury) ||
        !twoDigits(text, 5, month) || !twoDigits(text, 8, day) || !twoDigits(text, 11, hour) ||
        !twoDigits(text, 14, minute) || !twoDigits(text, 17, second) ||
        !twoDigits(text, 21, offsetHours) || !twoDigits(text, 23, offsetMinutes)) {
        return std::nullopt;
    }
    const int year = century * 100 + yearInCentury;
    constexpr std::array<int, 12> monthDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is tested before it indexes the table. The table allows 29 days in February, so
    // the leap test must rule that day out in other years.
    if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59 ||
        offsetMinutes > 59) {
        return std::nullopt;
    }
    const std::int64_t offset =
        (offsetHours * 3600 + offsetMinutes * 60) * (text[20] == '-' ? -1 : 1);
    // The offset is subtracted to reach UTC: "1970-01-01 01:00:00 +0100" gives 3600 - 3600, which
    // is 0.
    const std::int64_t seconds =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
        hour * 3600 + minute * 60 + second - offset;
    return Date(static_cast<double>(seconds));
}

// The whole word must match, case included; "Start" is the word for a boot.
std::optional<PowerEvent::Kind> kind(const icu::UnicodeString& word) {
    static const std::array<std::pair<const char16_t*, PowerEvent::Kind>, 6> words{{
        {u"Sleep", PowerEvent::Kind::sleep},
        {u"Wake", PowerEvent::Kind::wake},
        {u"DarkWake", PowerEvent::Kind::darkWake},
        {u"Start", PowerEvent::Kind::boot},
        {u"Shutdown", PowerEvent::Kind::shutdown},
        {u"Restart", PowerEvent::Kind::restart},
    }};
    for (const auto& [text, value] : words) {
        if (word == icu::UnicodeString(text)) {
            return value;
        }
    }
    return std::nullopt;
}

// The decimal digits of `text` in order, as one number; absent when there are none or the
// number is beyond 64 bits.
std::optional<std::int64_t> digitsOf(const icu::UnicodeString& text) {
    std::string digits;
    for (std::int32_t index = 0; index < text.length(); index = text.moveIndex32(index, 1)) {
        const auto character = text.char32At(index);
        // Decimal digits of any script count and are rewritten as ASCII, so the number parser sees
        // one form.
        if (u_charType(character) == U_DECIMAL_DIGIT_NUMBER) {
            digits.push_back(static_cast<char>('0' + u_charDigitValue(character)));
        }
    }
    return platform::signedWholeNumber<std::int64_t>(digits);
}

constexpr std::int32_t reasonCharacters = 300;

} // namespace

std::map<std::string, std::int64_t> parseStats(std::string_view text) {
    std::map<std::string, std::int64_t> counters;
    for (const auto line : nonEmptyLines(text)) {
        // Colons before the first piece are passed over and do not use up the one cut.
        const auto start = line.find_first_not_of(':');
        if (start == std::string_view::npos) {
            continue;
        }
        const auto cut = line.find(':', start);
        // A line without a second piece has no value. Only the first cut counts, so "a:b:c" offers
        // "b:c" as its value, which is no number, and the line is passed over.
        if (cut == std::string_view::npos || cut + 1 >= line.size()) {
            continue;
        }
        const auto key = trimmedBlanks(unicode(line.substr(start, cut - start)));
        const auto value = platform::signedWholeNumber<std::int64_t>(
            utf8(trimmedBlanks(unicode(line.substr(cut + 1)))));
        if (!value) {
            continue;
        }
        // When a key occurs again, the later value replaces the earlier one.
        counters[utf8(key)] = *value;
    }
    return counters;
}

std::vector<PowerEvent> parseLog(std::string_view text) {
    std::vector<PowerEvent> events;
    // ICU calls do nothing once the status holds a failure, so one check after both creations
    // covers them. Without either object no line can be read, and the result is empty.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::unique_ptr<icu::RegexPattern> chargePattern(icu::RegexPattern::compile(
        icu::UnicodeString(u"Using (AC|Batt|BATT)\\s*\\(Charge:\\s*(\\d+)%?\\)"), 0, status));
    if (U_FAILURE(status) || !characters || !chargePattern) {
        return events;
    }
    for (const auto line : nonEmptyLines(text)) {
        const auto unicodeLine = unicode(line);
        const auto boundaries = characterBoundaries(*characters, unicodeLine);
        if (boundaries.size() < 29) { // fewer than 28 characters
            continue;
        }
        // The stamp is the first 25 characters. It must also be 25 bytes long in UTF-8, so a
        // non-ASCII character among them makes it fail.
        const auto time = stamp(utf8(icu::UnicodeString(unicodeLine, 0, boundaries[25])));
        if (!time) {
            continue;
        }
        // Character 25, between stamp and word, is passed over whatever it is. The length check
        // above guarantees that this boundary exists.
        const icu::UnicodeString rest(unicodeLine, boundaries[26]);
        std::int32_t wordEnd = 0;
        while (wordEnd < rest.length() && rest[wordEnd] != u' ' && rest[wordEnd] != u'\t') {
            ++wordEnd;
        }
        // The event word must be followed by a blank; a line that ends with the word is passed
        // over.
        if (wordEnd == rest.length()) {
            continue;
        }
        const auto eventKind = kind(icu::UnicodeString(rest, 0, wordEnd));
        if (!eventKind) {
            continue;
        }
        auto description = trimmedBlanks(icu::UnicodeString(rest, wordEnd));

        PowerEvent event{*time, *eventKind, {}, std::nullopt, std::nullopt};
        UErrorCode matchStatus = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(
            chargePattern->matcher(description, matchStatus));
        if (U_SUCCESS(matchStatus) && matcher && matcher->find(matchStatus) &&
            U_SUCCESS(matchStatus)) {
            // The matcher refers to `description` itself, so the offsets and the matched text are
            // taken before that string is replaced below.
            const auto start = matcher->start(matchStatus);
            const auto end = matcher->end(matchStatus);
            const icu::UnicodeString matched(description, start, end - start);
            // Neither "Batt" nor "BATT" contains "AC", so a match on battery gives false.
            event.onACPower = matched.indexOf(u"AC") >= 0;
            // The charge is the only number the pattern admits: "Using Batt (Charge:80%)" gives
            // 80. A number too large for 64 bits leaves the charge absent while the power source
            // stays set.
            event.chargePercent = digitsOf(matched);
            // The matched part is cut out and the two sides are joined; only the outer blanks are
            // trimmed, so blanks that met in the middle remain.
            description = trimmedBlanks(icu::UnicodeString(description, 0, start) +
                                        icu::UnicodeString(description, end));
        }
        const auto reasonBoundaries = characterBoundaries(*characters, description);
        // 300 characters have 301 boundaries, so only a longer text is cut. Cutting at a boundary
        // keeps a character made of several code points whole.
        if (reasonBoundaries.size() > reasonCharacters + 1) {
            description.truncate(reasonBoundaries[reasonCharacters]);
        }
        event.reason = utf8(description);
        events.push_back(std::move(event));
    }
    return events;
}

} // namespace orvane::PowerHistory
