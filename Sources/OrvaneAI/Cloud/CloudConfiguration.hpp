#pragma once

#include "OrvaneCore/Records/AppSettings.hpp"
#include "OrvaneCore/Records/CloudLimitPeriod.hpp"
#include "OrvaneCore/Records/CloudProvider.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// What a cloud client is built from. The endpoint is checked and completed only when used.
struct CloudConfiguration {
    CloudProvider provider = CloudProvider::anthropic;
    std::string endpoint;
    std::string model;
    bool redactPaths = true;
    double timeout = 90;
    // None: the key's account is the endpoint's host.
    std::optional<std::string> keyAccount;
    // 0 or less: no limit.
    std::int64_t tokenLimit = 0;
    CloudLimitPeriod limitPeriod = CloudLimitPeriod::month;

    // From the user's settings: a provider text that names none is a custom endpoint; the
    // settings' endpoint counts only for a custom one; an empty model takes the provider's
    // suggestion; 90 seconds.
    static CloudConfiguration fromSettings(const AppSettings& settings);
    // The provider's own endpoint unless it is custom; an empty model takes the suggestion.
    static CloudConfiguration forProvider(CloudProvider provider, const std::string& customEndpoint,
                                          const std::string& model, bool redactPaths,
                                          double timeout);
    // A custom endpoint with the values as given.
    static CloudConfiguration forEndpoint(const std::string& endpoint, const std::string& model,
                                          bool redactPaths, double timeout,
                                          std::optional<std::string> keyAccount);

    friend bool operator==(const CloudConfiguration&, const CloudConfiguration&) = default;
};

} // namespace orvane
