/*
 * Orders, splits and classifies names by Unicode rules, turning UTF-8 into ICU's UTF-16 strings
 * where characters must be looked at one by one. Sorting by key and comparing by locale are
 * separate orders: the first does not depend on the user's language, the second does. Where ICU
 * reports an error, the order key falls back to the text itself and the locale comparison to
 * lower-cased bytes, so callers get an answer without handling errors.
 */
#include "OrvaneStorage/Inventory/Internal/InventoryText.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "Platform/AsciiCase.hpp"

#include <algorithm>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvane::InventoryText {

namespace {

using platform::isASCII;

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

// An "e" followed by U+0301 and the single character U+00E9 both give the bytes of U+00E9, so the
// two spellings compare equal. UTF-8 keeps the order of code points, which is why comparing bytes
// is enough.
std::string orderKey(std::string_view text) {
    if (isASCII(text)) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    const icu::UnicodeString composed = nfc->normalize(unicode(text), status);
    return U_SUCCESS(status) ? utf8(composed) : std::string(text);
}

void sortNames(std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (auto& name : names) {
        // The key is made once per name, not once per comparison. std::move is only a cast here:
        // the name is emptied inside emplace_back, after orderKey has returned.
        keyed.emplace_back(orderKey(name), std::move(name));
    }
    // Stable, so names with equal keys but different bytes stay in the order they came in.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    names.clear();
    for (auto& entry : keyed) {
        names.push_back(std::move(entry.second));
    }
}

std::vector<std::string> nameWords(std::string_view text) {
    std::vector<std::string> words;
    const icu::UnicodeString source = unicode(text);
    icu::UnicodeString word;
    for (std::int32_t index = 0; index < source.length();) {
        const UChar32 c = source.char32At(index);
        // A character outside the basic plane takes two UTF-16 units, so the step must follow its
        // length.
        index += U16_LENGTH(c);
        const auto category = U_GET_GC_MASK(c);
        if ((category & (U_GC_L_MASK | U_GC_N_MASK)) != 0) {
            // "foo-bar 2" gives "foo", "bar" and "2"; several separators in a row add nothing, as
            // the word is then empty.
            word.append(c);
        } else if (!word.isEmpty()) {
            words.push_back(utf8(word));
            word.remove();
        }
    }
    // The last word has no separator after it to push it.
    if (!word.isEmpty()) {
        words.push_back(utf8(word));
    }
    return words;
}

bool isSigningTeamPrefix(std::string_view text) {
    const icu::UnicodeString source = unicode(text);
    // Counts code points; length() would count a character outside the basic plane twice.
    if (source.countChar32() != 10) {
        return false;
    }
    for (std::int32_t index = 0; index < source.length();) {
        const UChar32 c = source.char32At(index);
        index += U16_LENGTH(c);
        if (!u_isupper(c) && (U_GET_GC_MASK(c) & U_GC_N_MASK) == 0) {
            return false;
        }
    }
    return true;
}

struct CaseInsensitiveOrder::Collation {
    std::unique_ptr<icu::Collator> collator;
};

CaseInsensitiveOrder::CaseInsensitiveOrder() : collation_(std::make_unique<Collation>()) {
    UErrorCode status = U_ZERO_ERROR;
    // Without a language setting ICU takes en_US_POSIX, whose order is by code point and sets
    // capitals apart; the root order is what a user without a language expects.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX") {
        locale = icu::Locale::getRoot();
    }
    collation_->collator.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) {
        collation_->collator.reset();
        return;
    }
    // Secondary strength compares base letters and accents but not case: "a" equals "A" and
    // differs from "á".
    collation_->collator->setStrength(icu::Collator::SECONDARY);
}

// Defined here because the unique_ptr can only destroy Collation where the type is complete.
CaseInsensitiveOrder::~CaseInsensitiveOrder() = default;

// Texts that differ only in case are less in neither direction, so a sort treats them as equal.
bool CaseInsensitiveOrder::less(std::string_view a, std::string_view b) const {
    if (collation_->collator == nullptr) {
        return lowercased(a) < lowercased(b);
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto result = collation_->collator->compareUTF8(
        icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
    return U_SUCCESS(status) ? result == UCOL_LESS : lowercased(a) < lowercased(b);
}

} // namespace orvane::InventoryText
