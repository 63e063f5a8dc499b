#include "OrvaneStorage/Archive/Internal/IncompressibleBlock.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace orvane::archive_detail {

namespace {

// Pieces judged one by one, so that a stretch of text among noise is found; the last piece
// takes the rest of the block.
constexpr std::size_t pieceBytes = 64 * 1024;
// Random bytes spread over 64 KiB come to about 7.997 bits a byte; photos and already
// compressed audio stay below this, and LZMA still gains a little on them.
constexpr double leastBitsPerByte = 7.99;
// About one position in 1,024 becomes a marker; a run repeated over a few KiB repeats several.
constexpr std::uint64_t markerMask = 1023;

double bitsPerByte(std::span<const std::uint8_t> piece) {
    std::array<std::uint32_t, 256> counts{};
    for (const std::uint8_t byte : piece) {
        ++counts[byte];
    }
    const double total = static_cast<double>(piece.size());
    double bits = 0;
    for (const std::uint32_t count : counts) {
        if (count != 0) {
            const double share = count / total;
            bits -= share * std::log2(share);
        }
    }
    return bits;
}

// A fixed table of 64-bit values for the rolling hash, the same on every run.
std::array<std::uint64_t, 256> gearTable() {
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::uint64_t& value : table) {
        // splitmix64
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t mixed = state;
        mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ULL;
        mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBULL;
        value = mixed ^ (mixed >> 31);
    }
    return table;
}

// Whether some run of the block comes back later in it: the hash of the 64 bytes before each
// marker position depends on those bytes only, so a repeated run repeats its markers' hashes.
bool repeatsARun(std::span<const std::uint8_t> block) {
    static const std::array<std::uint64_t, 256> gear = gearTable();
    std::vector<std::uint64_t> markers;
    markers.reserve(block.size() / (markerMask + 1) * 2 + 16);
    std::uint64_t hash = 0;
    for (std::size_t at = 0; at < block.size(); ++at) {
        hash = (hash << 1) + gear[block[at]];
        // Only once the hash spans a whole 64 bytes.
        if (at >= 63 && (hash & markerMask) == 0) {
            markers.push_back(hash);
        }
    }
    std::sort(markers.begin(), markers.end());
    return std::adjacent_find(markers.begin(), markers.end()) != markers.end();
}

} // namespace

bool looksIncompressible(std::span<const std::uint8_t> block) {
    if (block.size() < pieceBytes) {
        return false;
    }
    for (std::size_t at = 0; at < block.size(); at += pieceBytes) {
        const std::size_t left = block.size() - at;
        const std::size_t length = left < 2 * pieceBytes ? left : pieceBytes;
        if (bitsPerByte(block.subspan(at, length)) < leastBitsPerByte) {
            return false;
        }
        if (length == left) {
            break;
        }
    }
    return !repeatsARun(block);
}

} // namespace orvane::archive_detail
