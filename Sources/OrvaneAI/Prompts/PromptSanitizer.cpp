/*
 * Prepares text and JSON values for a prompt by taking out chat-template markers, dropping control
 * and invisible formatting characters and capping the length. text() works in that order on
 * repaired UTF-8, so the cap counts what is left after the removals. json() walks a value tree and
 * applies text() to its strings and object keys.
 */
#include "OrvaneAI/Prompts/PromptSanitizer.hpp"

#include "OrvaneAI/Text/Graphemes.hpp"
#include "OrvaneCore/Text/UTF8.hpp"

#include <array>
#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <vector>

namespace orvane::PromptSanitizer {

namespace {

// Cap for object keys, whatever limit the caller sets for strings.
constexpr std::size_t keyCap = 60;

// Compiled once per process, case-insensitively, in the order they are applied; a pattern
// that does not compile is left out.
const std::vector<std::unique_ptr<const icu::RegexPattern>>& controlPatterns() {
    static const auto patterns = [] {
        // The whole-marker pattern must come before the two bare halves: "<|end|>" then goes in
        // one piece, while removing "<|" and "|>" first would leave "end".
        constexpr std::array<std::string_view, 8> sources{
            R"(<\|[^|>\n]{0,40}\|>)",
            R"(<\|)",
            R"(\|>)",
            R"(\[/?INST\])",
            R"(<</?SYS>>)",
            R"(</?s>)",
            R"(<(start|end)_of_turn>)",
            R"(<\/?(bos|eos|unk|pad)>)",
        };
        std::vector<std::unique_ptr<const icu::RegexPattern>> compiled;
        for (const auto source : sources) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError{};
            std::unique_ptr<const icu::RegexPattern> pattern(
                icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                               source.data(), static_cast<int32_t>(source.size()))),
                                           UREGEX_CASE_INSENSITIVE, parseError, status));
            if (U_SUCCESS(status) && pattern) {
                compiled.push_back(std::move(pattern));
            }
        }
        return compiled;
    }();
    return patterns;
}

// Tab and line feed stay, but carriage return goes, so CRLF becomes LF. The upper ranges hold
// zero-width characters and direction controls; the zero-width joiner is among them, so a joined
// emoji falls apart into its parts.
bool isDropped(UChar32 scalar) {
    if (scalar == 0x09 || scalar == 0x0A) {
        return false;
    }
    return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F) ||
           (scalar >= 0x200B && scalar <= 0x200F) || (scalar >= 0x202A && scalar <= 0x202E) ||
           (scalar >= 0x2066 && scalar <= 0x2069);
}

// One pass of every pattern, in order.
icu::UnicodeString withoutControlTokensOnce(icu::UnicodeString text) {
    for (const auto& pattern : controlPatterns()) {
        // ICU calls do nothing when handed a failed status, so each pattern starts with a fresh
        // one; a pattern that fails leaves the text as it was.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
        if (U_FAILURE(status)) {
            continue;
        }
        icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(), status);
        if (U_SUCCESS(status)) {
            text = replaced;
        }
    }
    return text;
}

// Passes repeat until nothing changes: removing one marker can join the pieces around it
// into a new one ("<<s>|eot_id|<s>>"). Every pass that changes the text shortens it.
icu::UnicodeString withoutControlTokens(icu::UnicodeString text) {
    while (true) {
        icu::UnicodeString cleaned = withoutControlTokensOnce(text);
        // In the example above, the first pass leaves "<|eot_id|>", the second an empty text, and
        // the third finds nothing to change and ends the loop.
        if (cleaned == text) {
            return cleaned;
        }
        text = std::move(cleaned);
    }
}

} // namespace

std::string text(std::string_view input, std::size_t maxLength) {
    const std::string valid = repairedUTF8(input);
    const icu::UnicodeString cleaned = withoutControlTokens(icu::UnicodeString::fromUTF8(
        icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size()))));
    icu::UnicodeString kept;
    // Steps by code point, so a surrogate pair is judged and kept or dropped as one scalar.
    for (int32_t index = 0; index < cleaned.length(); index = cleaned.moveIndex32(index, 1)) {
        const UChar32 scalar = cleaned.char32At(index);
        if (!isDropped(scalar)) {
            kept.append(scalar);
        }
    }
    std::string result;
    kept.toUTF8String(result);
    if (graphemes::count(result) <= maxLength) {
        return result;
    }
    // The ellipsis is added to the full length: with a limit of 5, "abcdefg" becomes "abcde…", six
    // characters.
    return graphemes::prefix(result, maxLength) + "\u2026";
}

JSONValue json(const JSONValue& value, std::size_t maxStringLength) {
    if (const auto* string = value.stringValue()) {
        std::string flattened = *string;
        // text() keeps line feeds, so they are turned into spaces beforehand and a string value
        // stays on one line.
        for (char& c : flattened) {
            if (c == '\n') {
                c = ' ';
            }
        }
        return JSONValue(text(flattened, maxStringLength));
    }
    if (const auto* elements = value.arrayValue()) {
        JSONValue::Array sanitized;
        sanitized.reserve(elements->size());
        for (const auto& element : *elements) {
            sanitized.push_back(json(element, maxStringLength));
        }
        return JSONValue(std::move(sanitized));
    }
    if (const auto* members = value.objectValue()) {
        JSONValue::Object sanitized;
        for (const auto& [key, member] : *members) {
            // Keys can become equal once cleaned or cut, for example two long ones sharing their
            // first 60 characters; the member visited last then replaces the earlier one.
            sanitized.insert_or_assign(text(key, keyCap), json(member, maxStringLength));
        }
        return JSONValue(std::move(sanitized));
    }
    // Numbers, booleans and null hold no text and pass through unchanged.
    return value;
}

} // namespace orvane::PromptSanitizer
