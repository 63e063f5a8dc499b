// The cloud provider's client, its token usage and its key.

#include "OrvaneAI/Cloud/CloudError.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Assistant/LocalModelRemoval.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Records/AppSettings.hpp"
#include "OrvaneCore/Text/Redactor.hpp"
#include "Platform/Trim.hpp"

#include <openssl/crypto.h>
#include <string_view>

namespace orvane {

namespace {

constexpr std::string_view keyNotSaved = "Could not save the API key: ";

// Why the keyring refused, in words; the status alone says nothing to a user.
std::string keyringReason(const SecretStore::SecretStoreError& error) {
    if (error.status() == SecretStore::unavailableStatus) {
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

const std::shared_ptr<CloudUsageMeter>& AssistantModel::cloudUsage() const {
    if (!cloudUsage_) {
        cloudUsage_ = std::make_shared<CloudUsageMeter>(usageFile_);
    }
    return cloudUsage_;
}

std::optional<CloudClient> AssistantModel::cloudClient() const {
    CloudConfiguration configuration = CloudConfiguration::fromSettings(settings_());
    if (configuration.endpoint.empty()) {
        return std::nullopt;
    }
    return CloudClient(std::move(configuration), services_.keychain,
                       Redactor(home_, services_.userName, ""), cloudUsage(), clock_.dateClock());
}

void AssistantModel::refreshCloudUsage() {
    setCloudTokensUsed(cloudUsage()->used(settings_().cloudLimitPeriod, clock_.now()));
}

bool AssistantModel::cloudWithinLimit() const {
    const auto client = cloudClient();
    return client && client->withinLimit();
}

void AssistantModel::saveCloudKey(const std::optional<std::string>& key) {
    const auto client = cloudClient();
    if (!client) {
        Q_EMIT toldProblem("Enter the endpoint first; the key is stored per endpoint.");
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
            Q_EMIT toldProblem(std::string(keyNotSaved) + error.text() + ".");
        } catch (const SecretStore::SecretStoreError& error) {
            Q_EMIT toldProblem(std::string(keyNotSaved) + keyringReason(error));
        }
    }
    setCloudKeyStored(client->hasAPIKey());
    Q_EMIT deciderMayHaveChanged();
}

void AssistantModel::deleteAssistantData() {
    // The key lives in the keyring, not in the assistant side: it goes even before that side
    // has started.
    const auto client = cloudClient();
    if (client) {
        client->removeAPIKey();
    }
    setCloudKeyStored(client && client->hasAPIKey());
    if (!state_.manager) {
        return;
    }
    runThenApply(
        this,
        [manager = state_.manager, session = state_.session] {
            unloadAndRemoveModel(*manager, session.get());
            manager->removeOtherVersions(0);
        },
        [] {}, warnOfFailedWork, workPool_);
}

} // namespace orvane
