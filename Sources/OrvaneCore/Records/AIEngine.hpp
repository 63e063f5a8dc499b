#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// What answers a question or judges a cleanup: the rules alone, the local model, or the cloud.
enum class AIEngine {
    rules,
    local,
    cloud,
};

inline constexpr EnumText::Table<AIEngine, 3> aiEngineTexts{{
    {AIEngine::rules, "rules"},
    {AIEngine::local, "local"},
    {AIEngine::cloud, "cloud"},
}};

inline constexpr auto allAIEngines = EnumText::cases(aiEngineTexts);

constexpr std::string_view rawValue(AIEngine engine) {
    return EnumText::text(aiEngineTexts, engine);
}

// The case whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<AIEngine> aiEngine(std::string_view text) {
    return EnumText::find(aiEngineTexts, text);
}

inline JSONValue toJSON(AIEngine engine) {
    return JSONValue(rawValue(engine));
}

inline AIEngine fromJSON(const JSONValue& value, std::type_identity<AIEngine>) {
    return EnumText::decode(aiEngineTexts, value, "AI engine");
}

} // namespace orvane
