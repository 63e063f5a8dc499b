#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace orvane::duplicates_detail {

// A fast 64-bit hash of bytes, four independent lanes at a time. Good for telling contents
// apart that surely differ; never for deciding that two are the same (SHA-256 does that), and
// not resistant to crafted collisions, which only cost a whole-file digest more.
inline std::uint64_t quickHash(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
    constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ULL;
    constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;
    constexpr std::uint64_t prime3 = 0x165667B19E3779F9ULL;
    const auto word = [&bytes](std::size_t at) {
        std::uint64_t value = 0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    };
    std::uint64_t lanes[4] = {seed + prime1 + prime2, seed + prime2, seed, seed - prime1};
    std::size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            lanes[lane] = std::rotl(lanes[lane] + word(at + 8 * lane) * prime2, 31) * prime1;
        }
    }
    std::uint64_t hash = seed + prime3 + bytes.size();
    for (const std::uint64_t lane : lanes) {
        hash = (hash ^ std::rotl(lane * prime2, 31) * prime1) * prime1 + prime3;
    }
    for (; at + 8 <= bytes.size(); at += 8) {
        hash = std::rotl(hash ^ std::rotl(word(at) * prime2, 31) * prime1, 27) * prime1 + prime3;
    }
    for (; at < bytes.size(); ++at) {
        hash = std::rotl(hash ^ (bytes[at] * prime3), 11) * prime1;
    }
    // Every input bit reaches every output bit.
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 33;
    return hash;
}

} // namespace orvane::duplicates_detail
