/*
 * Decides which installed apps are versions of one product and how they rank, and puts dates and
 * maker labels into words. Names are reduced to a base name for grouping, while the year and
 * version number dropped from it or kept beside it do the ranking. `versions` joins the two: it
 * filters by base name and sorts with `isNewer`. Text is walked by Unicode character, not by byte,
 * so names in other scripts work too. Only the search for a maker's folder reads the disk.
 */
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneCore/Text/NumericOrder.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneStorage/Content/UnicodeText.hpp"
#include "OrvaneStorage/Inventory/AppDescriber.hpp"
#include "OrvaneStorage/Inventory/Internal/FolderListing.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <cmath>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace orvane {

namespace {

// Floating point, so that the division keeps the fraction and the truncation happens in one place,
// `wholeDays`.
constexpr double secondsPerDay = 86400;

// Wider than the digits 0 to 9: digits of other scripts, single-character Roman numerals and
// fractions count too. A numeral typed as the letters "iv" does not.
bool isNumeric(UChar32 scalar) {
    const auto type = u_charType(scalar);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Malformed UTF-8 makes `U8_NEXT` return a negative value, which fails the test; an empty text
// passes.
template <typename Test> bool everyScalar(std::string_view text, Test test) {
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (at < length) {
        UChar32 scalar = 0;
        U8_NEXT(text.data(), at, length, scalar);
        if (scalar < 0 || !test(scalar)) {
            return false;
        }
    }
    return true;
}

// Each character of `separators` cuts on its own, and empty pieces are dropped, so "a--b" gives
// "a" and "b". The separators must be ASCII, as the search goes byte by byte.
std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find_first_of(separators, start);
        const auto piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!piece.empty()) {
            words.emplace_back(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return words;
}

// The largest piece of the name that is a whole number from 1991 to 2199, or 0.
std::int64_t year(std::string_view name) {
    std::int64_t result = 0;
    // Cuts at spaces only, unlike `baseName`. The 0 for a name without a year ranks it below any
    // name that has one.
    for (const std::string& piece : split(name, " ")) {
        const auto value = platform::signedWholeNumber<std::int64_t>(piece);
        if (value && *value >= 1991 && *value <= 2199) {
            result = std::max(result, *value);
        }
    }
    return result;
}

// Reduces spellings to a common form: "Red Giant" and "red-giant" both become "redgiant". The
// offsets refer to the lower-cased copy, whose length may differ from that of `text`.
std::string squash(std::string_view text) {
    const std::string lower = lowercased(repairedUTF8(text));
    std::string result;
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(lower.size());
    while (at < length) {
        const std::int32_t start = at;
        UChar32 scalar = 0;
        U8_NEXT(lower.data(), at, length, scalar);
        if (scalar >= 0 && (u_isalpha(scalar) || isNumeric(scalar))) {
            result.append(lower, static_cast<std::size_t>(start),
                          static_cast<std::size_t>(at - start));
        }
    }
    return result;
}

// Needs a non-empty word, which is what `split` delivers. The root locale keeps the result
// independent of the user's language, and the rest of the word is left as it is.
std::string capitalised(const std::string& word) {
    std::int32_t at = 0;
    UChar32 first = 0;
    U8_NEXT(word.data(), at, static_cast<std::int32_t>(word.size()), first);
    if (first < 0) {
        return word;
    }
    std::string result;
    icu::UnicodeString(first).toUpper(icu::Locale::getRoot()).toUTF8String(result);
    return result + word.substr(static_cast<std::size_t>(at));
}

} // namespace

std::int64_t AppDescriber::wholeDays(Date earlier, Date later) {
    return static_cast<std::int64_t>(std::trunc(later.secondsSince(earlier) / secondsPerDay));
}

std::string AppDescriber::baseName(std::string_view name) {
    std::vector<std::string> words = split(lowercased(name), " -_");
    // Works from the end and stops at the first word that is no version: "Studio Pro CC 2019"
    // loses "2019", then "cc", leaving "studio pro". A word such as "v2" stays because of its
    // letter.
    while (words.size() >= 2 &&
           (words.back() == "cc" || everyScalar(words.back(), [](UChar32 scalar) {
                return scalar == '.' || isNumeric(scalar);
            }))) {
        words.pop_back();
    }
    std::string result;
    for (const std::string& word : words) {
        result += (result.empty() ? "" : " ") + word;
    }
    return result;
}

bool AppDescriber::isNewer(const InstalledApp& a, const InstalledApp& than) {
    const std::int64_t yearOfA = year(a.name);
    const std::int64_t yearOfB = year(than.name);
    // A differing year settles it before the version numbers are looked at. Equal apps give false
    // both ways, as the sort in `versions` requires.
    if (yearOfA != yearOfB) {
        return yearOfA > yearOfB;
    }
    return compareNumerically(a.version.value_or(""), than.version.value_or("")) > 0;
}

std::vector<InstalledApp> AppDescriber::versions(const InstalledApp& of,
                                                 const std::vector<InstalledApp>& in) {
    const std::string base = baseName(of.name);
    // A very short base name would group unrelated apps.
    if (of.isSystem || UnicodeText::characterCount(base) < 3) {
        return {of};
    }
    std::vector<InstalledApp> result;
    for (const InstalledApp& app : in) {
        if (!app.isSystem && baseName(app.name) == base) {
            result.push_back(app);
        }
    }
    // Adds `of` when the list lacks its path, so the result is never empty and callers may take
    // its first entry.
    if (std::none_of(result.begin(), result.end(),
                     [&](const InstalledApp& app) { return app.path == of.path; })) {
        result.push_back(of);
    }
    std::stable_sort(result.begin(), result.end(), isNewer);
    return result;
}

// The limits meet without a gap: 59 days are told in days, 60 become "about 2 months ago", 729
// give 24 months and 730 "about 2 years ago". A date after `now` reads as "in the last day".
std::string AppDescriber::ago(Date date, Date now) {
    const std::int64_t days = wholeDays(date, now);
    if (days < 2) {
        return "in the last day";
    }
    if (days <= 59) {
        return std::to_string(days) + " days ago";
    }
    if (days <= 729) {
        return "about " + std::to_string(days / 30) + " months ago";
    }
    return "about " + std::to_string(days / 365) + " years ago";
}

std::string AppDescriber::makerName(std::string_view label, const std::vector<std::string>& roots) {
    const std::string wanted = squash(label);
    for (const std::string& root : roots) {
        // A root that cannot be listed counts as empty and the search moves on. The folder's own
        // spelling is returned, which keeps capitals that the label has lost.
        for (const std::string& name : folderNames(root).value_or(std::vector<std::string>{})) {
            if (squash(name) == wanted) {
                return name;
            }
        }
    }
    std::string result;
    for (const std::string& part : split(label, "-")) {
        result += (result.empty() ? "" : " ") + capitalised(part);
    }
    return result;
}

} // namespace orvane
