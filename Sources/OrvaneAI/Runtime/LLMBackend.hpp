#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// Where inference runs. `metal` names GPU offload; here that is whatever GPU backend the
// local runtime was built with.
enum class LLMBackend {
    metal,
    cpu,
    mock,
    cloud,
};

inline constexpr EnumText::Table<LLMBackend, 4> llmBackendTexts{{
    {LLMBackend::metal, "metal"},
    {LLMBackend::cpu, "cpu"},
    {LLMBackend::mock, "mock"},
    {LLMBackend::cloud, "cloud"},
}};

inline constexpr auto allLLMBackends = EnumText::cases(llmBackendTexts);

constexpr std::string_view rawValue(LLMBackend backend) {
    return EnumText::text(llmBackendTexts, backend);
}

constexpr std::optional<LLMBackend> llmBackend(std::string_view text) {
    return EnumText::find(llmBackendTexts, text);
}

inline JSONValue toJSON(LLMBackend backend) {
    return JSONValue(rawValue(backend));
}

inline LLMBackend fromJSON(const JSONValue& value, std::type_identity<LLMBackend>) {
    return EnumText::decode(llmBackendTexts, value, "backend");
}

} // namespace orvane
