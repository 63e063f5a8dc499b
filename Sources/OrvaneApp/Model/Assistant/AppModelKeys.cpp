// The cloud provider's client, its token usage and its key.

#include "OrvaneAI/Cloud/CloudError.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneCore/Text/Redactor.hpp"
#include "Platform/Trim.hpp"

#include <openssl/crypto.h>
#include <string_view>

namespace orvane {

namespace {

constexpr std::string_view keyNotSaved = "Could not save the API key: ";

// Why the keyring refused, in words; the status alone says nothing to a user.
std::string keyringReason(const KeychainStore::KeychainError& error) {
    if (error.status() == KeychainStore::unavailableStatus) {
        return "no keyring (Secret Service) answers in this session.";
    }
    return "the keyring refused it (status " + std::to_string(error.status()) + ").";
}

// A copy of a key that is wiped when it goes.
class WipedText {
public:
    explicit WipedText(std::string text) : text_(std::move(text)) {}
    ~WipedText() { OPENSSL_cleanse(text_.data(), text_.size()); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

} // namespace

std::optional<CloudClient> AppModel::cloudClient() const {
    CloudConfiguration configuration = CloudConfiguration::fromSettings(settings_);
    if (configuration.endpoint.empty()) {
        return std::nullopt;
    }
    return CloudClient(std::move(configuration), services_.assistant.keychain,
                       Redactor(services_.home, services_.assistant.userName, ""), cloudUsage(),
                       clock_.dateClock());
}

void AppModel::refreshCloudUsage() {
    setCloudTokensUsed(cloudUsage()->used(settings_.cloudLimitPeriod, clock_.now()));
}

bool AppModel::cloudWithinLimit() const {
    const auto client = cloudClient();
    return client && client->withinLimit();
}

void AppModel::saveCloudKey(const std::optional<std::string>& key) {
    const auto client = cloudClient();
    if (!client) {
        tellProblem(ActionArea::general,
                    "Enter the endpoint first; the key is stored per endpoint.");
        return;
    }
    const WipedText entered(std::string(platform::trimmed(key.value_or(std::string()))));
    if (entered.text().empty()) {
        client->removeAPIKey();
    } else {
        // A key is kept only for an endpoint it may be sent to: over HTTPS, or in the clear
        // to this computer only.
        try {
            CloudClient::resolveEndpoint(client->configuration().endpoint);
            client->storeAPIKey(entered.text());
        } catch (const CloudError& error) {
            tellProblem(ActionArea::general, std::string(keyNotSaved) + error.text() + ".");
        } catch (const KeychainStore::KeychainError& error) {
            tellProblem(ActionArea::general, std::string(keyNotSaved) + keyringReason(error));
        }
    }
    setCloudKeyStored(client->hasAPIKey());
    cleanupDeciderMayHaveChanged();
}

void AppModel::deleteAssistantData() {
    // The key lives in the keyring, not in the assistant side: it goes even before that side
    // has started.
    const auto client = cloudClient();
    if (client) {
        client->removeAPIKey();
    }
    setCloudKeyStored(client && client->hasAPIKey());
    if (!assistant_.manager) {
        return;
    }
    runThenApply(
        this,
        [manager = assistant_.manager, session = assistant_.session] {
            if (session) {
                session->unload();
            }
            manager->remove();
            manager->removeOtherVersions(0);
        },
        [] {}, warnOfFailedWork, storagePool_);
}

} // namespace orvane
