#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace orvane {

// The cloud providers the assistant can talk to. The settings keep the provider as its raw
// text, so a document written by a later version with a provider unknown here still loads.
enum class CloudProvider {
    anthropic,
    openai,
    gemini,
    custom,
};

// Every case, in declaration order.
inline constexpr std::array<CloudProvider, 4> allCloudProviders{
    CloudProvider::anthropic, CloudProvider::openai, CloudProvider::gemini, CloudProvider::custom};

constexpr std::string_view rawValue(CloudProvider value) {
    switch (value) {
    case CloudProvider::anthropic:
        return "anthropic";
    case CloudProvider::openai:
        return "openai";
    case CloudProvider::gemini:
        return "gemini";
    case CloudProvider::custom:
        return "custom";
    }
    return "custom";
}

// The provider whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<CloudProvider> cloudProvider(std::string_view text) {
    for (const auto value : allCloudProviders) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

// The provider a settings text selects: any text that names no provider is a custom endpoint.
constexpr CloudProvider cloudProviderForSetting(std::string_view text) {
    return cloudProvider(text).value_or(CloudProvider::custom);
}

} // namespace orvane
