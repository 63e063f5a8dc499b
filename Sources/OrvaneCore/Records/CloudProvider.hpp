#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// The cloud providers the assistant can talk to. The settings keep the provider as its raw
// text, so a document written by a later version with a provider unknown here still loads.
enum class CloudProvider {
    anthropic,
    openai,
    gemini,
    custom,
};

inline constexpr EnumText::Table<CloudProvider, 4> cloudProviderTexts{{
    {CloudProvider::anthropic, "anthropic"},
    {CloudProvider::openai, "openai"},
    {CloudProvider::gemini, "gemini"},
    {CloudProvider::custom, "custom"},
}};

inline constexpr auto allCloudProviders = EnumText::cases(cloudProviderTexts);

constexpr std::string_view rawValue(CloudProvider provider) {
    return EnumText::text(cloudProviderTexts, provider);
}

// The case whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<CloudProvider> cloudProvider(std::string_view text) {
    return EnumText::find(cloudProviderTexts, text);
}

// The provider a settings text selects: any text that names no provider is a custom endpoint.
constexpr CloudProvider cloudProviderForSetting(std::string_view text) {
    return cloudProvider(text).value_or(CloudProvider::custom);
}

inline JSONValue toJSON(CloudProvider provider) {
    return JSONValue(rawValue(provider));
}

inline CloudProvider fromJSON(const JSONValue& value, std::type_identity<CloudProvider>) {
    return EnumText::decode(cloudProviderTexts, value, "cloud provider");
}

} // namespace orvane
