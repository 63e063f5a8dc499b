#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// What answers a question or judges a cleanup: the rules alone, the local model, or the cloud.
enum class AIEngine {
    rules,
    local,
    cloud,
};

// Every case, in declaration order.
inline constexpr std::array<AIEngine, 3> allAIEngines{AIEngine::rules, AIEngine::local,
                                                      AIEngine::cloud};

constexpr std::string_view rawValue(AIEngine value) {
    switch (value) {
    case AIEngine::rules:
        return "rules";
    case AIEngine::local:
        return "local";
    case AIEngine::cloud:
        return "cloud";
    }
    return "rules";
}

// The case whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<AIEngine> aiEngine(std::string_view text) {
    for (const auto value : allAIEngines) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

// JSON form: the raw text; any other text, or another kind of value, fails to decode.
inline JSONValue toJSON(AIEngine value) {
    return JSONValue(rawValue(value));
}

inline AIEngine fromJSON(const JSONValue& json, std::type_identity<AIEngine>) {
    const auto text = json.decode<std::string>();
    if (const auto value = aiEngine(text)) {
        return *value;
    }
    throw JSONDecodingError("\"" + text + "\" is not a valid AIEngine.");
}

} // namespace orvane
