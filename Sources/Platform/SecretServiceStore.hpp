#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvane::platform {

// A failure of the Secret Service. `unavailable` when no Secret Service answers (no session
// bus, no keyring daemon), so that callers can fail closed without a message of their own.
class SecretServiceError : public std::runtime_error {
public:
    SecretServiceError(const std::string& message, int code, bool unavailable)
        : std::runtime_error(message), code_(code), unavailable_(unavailable) {}

    int code() const { return code_; }
    bool unavailable() const { return unavailable_; }

private:
    int code_;
    bool unavailable_;
};

// Generic passwords in the session's Secret Service (the freedesktop secrets interface,
// through libsecret), one item per service and account in the default collection. Secrets
// are read into non-pageable memory that libsecret wipes when freeing; the copies handed out
// are the caller's to wipe.
namespace SecretServiceStore {

// Stores `secret`, replacing an item of the same service and account in one step.
// Throws SecretServiceError.
void store(const std::string& service, const std::string& account, const std::string& secret);

// The secret, or none when there is no such item. Throws SecretServiceError.
std::optional<std::string> lookup(const std::string& service, const std::string& account);

// Removes the item; true when it is gone (also when there was none). Never throws.
bool remove(const std::string& service, const std::string& account) noexcept;

// Removes every item of the service, one at a time, stopping at the first failure; returns
// how many were removed. Never throws.
std::int64_t removeAll(const std::string& service) noexcept;

} // namespace SecretServiceStore

} // namespace orvane::platform
