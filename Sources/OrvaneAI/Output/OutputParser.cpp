/*
 * Finds a JSON object in a model's free-form answer and turns it into a classification. Text
 * around the object is skipped, and the first object that parses is the one judged, even if its
 * members then do not fit. An unfamiliar category becomes unknown, whereas an unfamiliar risk,
 * action or confidence throws; the two free texts go through PromptSanitizer.
 */
#include "OrvaneAI/Output/OutputParser.hpp"

#include "OrvaneAI/Output/OutputParseError.hpp"
#include "OrvaneAI/Prompts/PromptSanitizer.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"

#include <array>
#include <string>
#include <utility>

namespace orvane::OutputParser {

namespace {

// Counted in whole characters, not bytes; a text that is cut gets an ellipsis on top of these 200.
constexpr std::size_t freeTextCap = 200;

// The end (one past the closing brace) of the balanced span that opens at `start`, or npos.
// The structural characters are ASCII, so scanning UTF-8 bytes sees the same scalars.
std::size_t balancedEnd(std::string_view text, std::size_t start) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t index = start; index < text.size(); ++index) {
        const char c = text[index];
        // Braces inside a string do not count: for {"a":"}"} scanned from 0, the brace at index 6
        // is passed over and the result is 9.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '"') {
                inString = false;
            } else if (c == '\\') {
                escaped = true;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) {
                return index + 1;
            }
        }
    }
    return std::string_view::npos;
}

// Gives a reference reached through `object`, not a copy, so `object` must outlive its use. A
// missing member and one of another type lead to the same message.
const std::string& stringMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object[key];
    const std::string* text = member ? member->stringValue() : nullptr;
    if (text == nullptr) {
        throw OutputParseError::schema(std::string(key) + " must be a string");
    }
    return *text;
}

} // namespace

std::optional<JSONValue> extractObject(std::string_view text) {
    std::size_t searchStart = 0;
    while (true) {
        const std::size_t start = text.find('{', searchStart);
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        const std::size_t end = balancedEnd(text, start);
        if (end != std::string_view::npos) {
            try {
                JSONValue candidate = JSONValue::parse(text.substr(start, end - start));
                if (candidate.objectValue() != nullptr) {
                    return candidate;
                }
            } catch (const std::exception&) {
                // Not strict JSON: try the next brace.
            }
        }
        // Moves just past the failed brace, not past the whole span, so an object nested in
        // unparsable text is still found: {see {"a":1}} fails as a whole, then yields {"a":1}.
        searchStart = start + 1;
    }
}

ModelClassification classification(std::string_view answer) {
    const auto object = extractObject(answer);
    if (!object) {
        throw OutputParseError::noJSONObject();
    }
    ModelClassification result;

    // Only an unfamiliar name falls back to unknown; a missing or non-string category still
    // throws. The text is passed on as written, unlike the three members below, which are
    // lower-cased first.
    result.category =
        dataCategory(stringMember(*object, "category")).value_or(DataCategory::unknown);

    const std::string risk = lowercased(stringMember(*object, "risk"));
    constexpr std::array<std::pair<std::string_view, RiskLevel>, 5> riskNames{{
        {"safe", RiskLevel::safe},
        {"low", RiskLevel::low},
        {"medium", RiskLevel::medium},
        {"high", RiskLevel::high},
        {"protected", RiskLevel::protected_},
    }};
    // Needed because result.risk starts as safe: without the flag, an unfamiliar risk would pass
    // for the lowest one.
    bool riskFound = false;
    for (const auto& [name, level] : riskNames) {
        if (risk == name) {
            result.risk = level;
            riskFound = true;
            break;
        }
    }
    if (!riskFound) {
        throw OutputParseError::schema("risk has an unknown value");
    }

    const auto action = modelAction(lowercased(stringMember(*object, "action")));
    if (!action) {
        throw OutputParseError::schema("action has an unknown value");
    }
    result.action = *action;

    const auto level = confidence(lowercased(stringMember(*object, "confidence")));
    if (!level) {
        throw OutputParseError::schema("confidence has an unknown value");
    }
    result.confidence = *level;

    result.reason = PromptSanitizer::text(stringMember(*object, "reason"), freeTextCap);
    result.consequence = PromptSanitizer::text(stringMember(*object, "consequence"), freeTextCap);
    return result;
}

} // namespace orvane::OutputParser
