#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane::archive_detail {

inline constexpr std::array<std::uint8_t, 4> blockStreamMagic{'p', 'b', 'z', 'x'};
// Magic and block size.
inline constexpr std::size_t blockStreamPrefixSize = 12;
// Raw size and stored size.
inline constexpr std::size_t chunkPrefixSize = 16;
// No reader allocates more for one block, whatever a file says.
inline constexpr std::uint64_t largestBlockSize = 64ULL * 1024 * 1024;

inline void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline std::uint64_t getBigEndian(std::span<const std::uint8_t, 8> bytes) {
    std::uint64_t value = 0;
    for (const std::uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    return value;
}

} // namespace orvane::archive_detail
