/*
 * Turns the user's settings, or values passed by the caller, into a CloudConfiguration. Settings
 * take the provider route, which decides the endpoint and model, and then get the token limit
 * added. The endpoint route makes no such choices and is the one that can name a separate key
 * account.
 */
#include "OrvaneAI/Cloud/CloudConfiguration.hpp"

#include "OrvaneAI/Cloud/CloudProviderDetails.hpp"

#include <utility>

namespace orvane {

CloudConfiguration CloudConfiguration::fromSettings(const AppSettings& settings) {
    CloudConfiguration configuration =
        forProvider(cloudProviderForSetting(settings.cloudProvider), settings.cloudEndpoint,
                    settings.cloudModel, settings.cloudPathRedaction, 90);
    // forProvider leaves the limit fields at their defaults, 0 tokens per month, so without these
    // two lines the user's limit would have no effect.
    configuration.tokenLimit = settings.cloudTokenLimit;
    configuration.limitPeriod = settings.cloudLimitPeriod;
    return configuration;
}

CloudConfiguration CloudConfiguration::forProvider(CloudProvider provider,
                                                   const std::string& customEndpoint,
                                                   const std::string& model, bool redactPaths,
                                                   double timeout) {
    CloudConfiguration configuration;
    configuration.provider = provider;
    const auto ownEndpoint = defaultEndpoint(provider);
    // customEndpoint counts only when the provider has no endpoint of its own; otherwise it is
    // ignored.
    configuration.endpoint = ownEndpoint ? std::string(*ownEndpoint) : customEndpoint;
    configuration.model = model.empty() ? std::string(suggestedModel(provider)) : model;
    configuration.redactPaths = redactPaths;
    configuration.timeout = timeout;
    return configuration;
}

CloudConfiguration CloudConfiguration::forEndpoint(const std::string& endpoint,
                                                   const std::string& model, bool redactPaths,
                                                   double timeout,
                                                   std::optional<std::string> keyAccount) {
    CloudConfiguration configuration;
    configuration.provider = CloudProvider::custom;
    configuration.endpoint = endpoint;
    // An empty model stays empty here; no suggestion is filled in.
    configuration.model = model;
    configuration.redactPaths = redactPaths;
    configuration.timeout = timeout;
    configuration.keyAccount = std::move(keyAccount);
    return configuration;
}

} // namespace orvane
