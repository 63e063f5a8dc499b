// Runs here on the Secret Service (the login keyring, through libsecret); there is no keychain.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvane {

// Where the user's cloud API keys live: the session's Secret Service (the login keyring)
// under one service name, one item per account, or a box in memory for tests. A copyable
// value; copies of an in-memory store share its box.
//
// Without a Secret Service (a server with no desktop session) it fails closed: `set`
// throws, nothing is found, nothing is removed. A key is never written anywhere else.
class SecretStore {
public:
    // A store failure with its status; the Secret Service's error code here, or
    // `unavailableStatus` when none answers.
    class SecretStoreError : public std::runtime_error {
    public:
        explicit SecretStoreError(std::int32_t status);
        std::int32_t status() const { return status_; }
        friend bool operator==(const SecretStoreError& lhs, const SecretStoreError& rhs) {
            return lhs.status_ == rhs.status_;
        }

    private:
        std::int32_t status_;
    };

    static constexpr std::int32_t unavailableStatus = -25291;

    // The service of the cloud API keys.
    static constexpr const char* cloudService = "Kestrin.cloud";

    explicit SecretStore(std::string service);
    // Service "in-memory" with an empty box of its own.
    static SecretStore inMemory();

    const std::string& service() const { return service_; }

    // Replaces the account's value in one step. Throws SecretStoreError.
    void set(const std::string& value, const std::string& account) const;
    // None when there is none (or no Secret Service answers). Throws SecretStoreError.
    std::optional<std::string> get(const std::string& account) const;
    // True when the item is gone afterwards. Never throws.
    bool remove(const std::string& account) const noexcept;
    // Removes every item of the service and returns how many went. Never throws.
    std::int64_t deleteAll() const noexcept;

private:
    struct MemoryBox;

    std::string service_;
    std::shared_ptr<MemoryBox> memory_;
};

} // namespace orvane
