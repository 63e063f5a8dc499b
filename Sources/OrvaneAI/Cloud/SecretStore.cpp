/*
 * Keeps one secret per account in one of two places, chosen in each operation by whether memory_
 * is set: a locked map, or the platform's secret service under service_. Platform errors from
 * storing and looking up are turned into SecretStoreError, so callers deal with one error type.
 * Values in the map are wiped before they are replaced or dropped.
 */
#include "OrvaneAI/Cloud/SecretStore.hpp"

#include "Platform/SecretServiceStore.hpp"

#include <openssl/crypto.h>
#include <utility>

namespace orvane {

namespace {

void wipe(std::string& secret) {
    // OPENSSL_cleanse, because a compiler may leave out a plain overwrite of memory that is about
    // to be freed.
    OPENSSL_cleanse(secret.data(), secret.size());
}

} // namespace

struct SecretStore::MemoryBox {
    std::mutex lock;
    std::map<std::string, std::string> items;

    // Runs when the last store sharing the box goes, so no lock is needed.
    ~MemoryBox() {
        for (auto& [account, value] : items) {
            wipe(value);
        }
    }
};

SecretStore::SecretStoreError::SecretStoreError(std::int32_t status)
    : std::runtime_error("Keyring status " + std::to_string(status)), status_(status) {}

SecretStore::SecretStore(std::string service) : service_(std::move(service)) {}

SecretStore SecretStore::inMemory() {
    SecretStore store("in-memory");
    store.memory_ = std::make_shared<MemoryBox>();
    return store;
}

void SecretStore::set(const std::string& value, const std::string& account) const {
    if (memory_) {
        const std::lock_guard guard(memory_->lock);
        auto& stored = memory_->items[account];
        // Wiped before the assignment, which may move the text to a new buffer and free the old
        // one. For a new account this is an empty string and nothing is wiped.
        wipe(stored);
        stored = value;
        return;
    }
    try {
        platform::SecretServiceStore::store(service_, account, value);
    } catch (const platform::SecretServiceError& error) {
        throw SecretStoreError(error.unavailable() ? unavailableStatus : error.code());
    }
}

std::optional<std::string> SecretStore::get(const std::string& account) const {
    if (memory_) {
        const std::lock_guard guard(memory_->lock);
        const auto found = memory_->items.find(account);
        if (found == memory_->items.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    try {
        return platform::SecretServiceStore::lookup(service_, account);
    } catch (const platform::SecretServiceError& error) {
        // An unreachable service reads as no key, whereas set reports it with unavailableStatus;
        // other failures still throw.
        if (error.unavailable()) {
            return std::nullopt;
        }
        throw SecretStoreError(error.code());
    }
}

bool SecretStore::remove(const std::string& account) const noexcept {
    if (memory_) {
        const std::lock_guard guard(memory_->lock);
        const auto found = memory_->items.find(account);
        if (found != memory_->items.end()) {
            wipe(found->second);
            memory_->items.erase(found);
        }
        // True also for an account that was never there.
        return true;
    }
    return platform::SecretServiceStore::remove(service_, account);
}

std::int64_t SecretStore::deleteAll() const noexcept {
    if (memory_) {
        // Emptied too, so that removing every key leaves none behind in memory either.
        const std::lock_guard guard(memory_->lock);
        // Counted before clear(), after which the size would be 0.
        const auto count = static_cast<std::int64_t>(memory_->items.size());
        for (auto& [account, value] : memory_->items) {
            wipe(value);
        }
        memory_->items.clear();
        return count;
    }
    return platform::SecretServiceStore::removeAll(service_);
}

} // namespace orvane
