/*
 * Builds the list of spellings to try for a path by running it through ICU's normalizers and
 * dropping repeats. A form that cannot be computed is left out, so the given path is always in the
 * list, and first.
 */
#include "OrvaneStorage/Index/Internal/PathLookupForms.hpp"

#include "OrvaneCore/Text/UTF8.hpp"

#include <algorithm>
#include <climits>
#include <optional>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace orvane {

namespace {

enum class Form { composed, decomposed };

std::optional<std::string> normalized(std::string_view text, Form form) {
    // ICU takes the length as an int, and a larger size would not survive the cast below.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = form == Form::composed
                                             ? icu::Normalizer2::getNFCInstance(status)
                                             : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) {
        return std::nullopt;
    }
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int>(text.size())));
    const icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::string bytes;
    result.toUTF8String(bytes);
    return bytes;
}

} // namespace

std::vector<std::string> pathLookupForms(std::string_view path) {
    std::vector<std::string> forms{std::string(path)};
    if (!isValidUTF8(path)) {
        return forms;
    }
    for (const Form form : {Form::composed, Form::decomposed}) {
        auto other = normalized(path, form);
        // For an é given as C3 A9 the composed form is a repeat and the decomposed 65 CC 81 is
        // added, making two entries; a plain ASCII path stays at one.
        if (other && std::find(forms.begin(), forms.end(), *other) == forms.end()) {
            forms.push_back(std::move(*other));
        }
    }
    return forms;
}

} // namespace orvane
