/*
 * Wraps one OpenSSL digest context, which the constructor starts, `add` feeds in any number of
 * pieces and `finish` closes, giving the 32 bytes. After `finish`, `restart` must come before the
 * next `add`, since a finalised context takes no more data until it is initialised again.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <openssl/evp.h>
#include <span>
#include <stdexcept>

namespace orvane::archive_detail {

// A running SHA-256 over bytes given in pieces; `restart` begins a new digest.
class Sha256Digest {
public:
    Sha256Digest() {
        if (!context_) {
            throw std::runtime_error("SHA-256 is not available");
        }
        restart();
    }
    void restart() { EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr); }
    void add(std::span<const std::uint8_t> bytes) {
        EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
    }
    std::array<std::uint8_t, 32> finish() {
        std::array<std::uint8_t, 32> digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
        return digest;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_{EVP_MD_CTX_new(),
                                                                     EVP_MD_CTX_free};
};

} // namespace orvane::archive_detail
