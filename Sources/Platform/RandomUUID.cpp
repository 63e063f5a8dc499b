/*
 * Fills 16 bytes from the kernel's random source, sets the version and variant bits, and writes
 * them as grouped hex.
 */
#include "Platform/RandomUUID.hpp"

#include "Platform/HexDigits.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <sys/random.h>

namespace orvane::platform {

std::optional<std::string> randomUUID() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from `filled`.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant

    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes give groups of 8-4-4-4-12 digits, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        appendHexDigits(text, bytes[i], HexLetters::upper);
    }
    return text;
}

} // namespace orvane::platform
