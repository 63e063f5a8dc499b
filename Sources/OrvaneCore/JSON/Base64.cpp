/*
 * Converts bytes to padded Base64 text and back, three bytes to four characters. Both directions
 * pack a group into the low 24 bits of an integer; the encoder indexes the alphabet, and the
 * decoder uses its inverse, built at compile time. Decoding gives either the whole result or
 * nullopt.
 */
#include "OrvaneCore/JSON/Base64.hpp"

#include <array>

namespace orvane {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeDecodingTable() {
    std::array<int, 256> table{};
    // -1 marks every byte outside the alphabet, '=' included.
    table.fill(-1);
    for (std::size_t index = 0; index < alphabet.size(); ++index) {
        table[static_cast<unsigned char>(alphabet[index])] = static_cast<int>(index);
    }
    return table;
}

constexpr std::array<int, 256> decodingTable = makeDecodingTable();

} // namespace

std::string base64Encoded(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes reserve 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[index]} << 16) |
                                    (std::uint32_t{bytes[index + 1]} << 8) | bytes[index + 2];
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - index;
    if (rest > 0) {
        // Absent bytes count as zero bits: the single byte 0x4D gives sextets 19 and 16, so
        // "TQ==".
        std::uint32_t group = std::uint32_t{bytes[index]} << 16;
        if (rest == 2) {
            group |= std::uint32_t{bytes[index + 1]} << 8;
        }
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text) {
    // Empty text passes and decodes to an empty vector, not nullopt.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        const bool last = index + 4 == text.size();
        // Only trailing '=' in the last group is padding; in "TW=u" it counts as 0, so the table
        // lookup rejects the '='.
        const std::size_t padding = !last                    ? 0
                                    : text[index + 3] != '=' ? 0
                                    : text[index + 2] != '=' ? 1
                                                             : 2;
        std::uint32_t group = 0;
        for (std::size_t offset = 0; offset < 4; ++offset) {
            int sextet = 0;
            if (offset < 4 - padding) {
                // The cast keeps characters above 127 from becoming negative indexes.
                sextet = decodingTable[static_cast<unsigned char>(text[index + offset])];
                if (sextet < 0) {
                    return std::nullopt;
                }
            }
            // Padding shifts in zeros, keeping the first byte at bits 16 to 23.
            group = (group << 6) | static_cast<std::uint32_t>(sextet);
        }
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<std::uint8_t>(group));
        }
    }
    return bytes;
}

} // namespace orvane
