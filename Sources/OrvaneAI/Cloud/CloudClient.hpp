#pragma once

#include "OrvaneAI/Cloud/CloudConfiguration.hpp"
#include "OrvaneAI/Cloud/CloudUsageMeter.hpp"
#include "OrvaneAI/Cloud/SecretStore.hpp"
#include "OrvaneAI/Output/ModelClassification.hpp"
#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/Redactor.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Sends one batch of cleanup candidates to a cloud language model and returns one optional
// classification per candidate. It also owns the API key of its endpoint and keeps the
// token limit. A value without state of its own: every call reads the key afresh and uses
// its own connection; the token counts live in the shared meter.
class CloudClient {
public:
    // Answers larger than this are refused as they arrive.
    static constexpr std::size_t maximumResponseBytes = 4'000'000;

    // `meter` none: no metering and no limit.
    CloudClient(CloudConfiguration configuration, SecretStore keychain, Redactor redactor,
                std::shared_ptr<CloudUsageMeter> meter, Clock clock = systemClock());

    const CloudConfiguration& configuration() const { return configuration_; }

    // True without a limit or a meter; otherwise whether the period's tokens are below it.
    bool withinLimit() const;

    // The URL requests go to: trimmed, HTTPS (plain HTTP only for localhost, 127.0.0.1 and
    // ::1), no credentials, the path completed with "/chat/completions" unless it ends with
    // it or "/v1/messages", no fragment. Throws CloudError invalidEndpoint.
    static std::string resolveEndpoint(std::string_view endpoint);

    // The key's account: the configured one, else the endpoint's host, else "default".
    std::string keyAccount() const;
    // Throws SecretStore::SecretStoreError.
    void storeAPIKey(const std::string& key) const;
    void removeAPIKey() const noexcept;
    bool hasAPIKey() const noexcept;

    // Without the members named (compared lower-cased) in the sensitive or the content set,
    // at any depth.
    static JSONValue stripSensitiveKeys(const JSONValue& value);
    static JSONValue stripContent(const JSONValue& value);
    // The items as sent: contents and identifiers removed, home paths rewritten, each an
    // object with its index under "i".
    std::vector<JSONValue> cleanupItems(const std::vector<JSONValue>& items) const;

    // Contract: slot k answers item k; an answer that cannot be matched leaves slots empty.
    // Throws CloudError: disabled, invalidEndpoint, missingModel, limitReached,
    // missingAPIKey, network (also for a stop request), invalidResponse, http, refused.
    std::vector<std::optional<ModelClassification>> classify(const std::vector<JSONValue>& items,
                                                             const PromptLibrary& prompts,
                                                             bool enabled,
                                                             std::stop_token stop = {}) const;

    // Steps of classify, open for their own tests.
    static std::optional<std::int64_t> tokensUsed(const JSONValue& body);
    static std::string answerText(const JSONValue& body, CloudProvider provider);
    static std::vector<std::optional<ModelClassification>> parseBatch(std::string_view answer,
                                                                      std::size_t count);
    // The system text of a batch request.
    static std::string systemText(const PromptLibrary& prompts);

private:
    std::string post(const std::string& endpoint, const std::string& body, double timeout,
                     std::stop_token stop) const;
    std::string requestBody(const std::string& systemText, const std::string& itemsText) const;

    CloudConfiguration configuration_;
    SecretStore keychain_;
    Redactor redactor_;
    std::shared_ptr<CloudUsageMeter> meter_;
    Clock clock_;
};

} // namespace orvane
