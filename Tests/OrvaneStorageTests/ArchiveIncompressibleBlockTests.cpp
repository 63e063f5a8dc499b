/*
 * Checks the guess whether a block is worth compressing, using generated blocks of noise, text and
 * mixtures of the two. Only noise that is long enough and has no sizeable repeat may count as
 * incompressible; everything else, an empty block included, must give false.
 */
#include "OrvaneStorage/Archive/Internal/IncompressibleBlock.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kibibyte = 1024;

// The seed is fixed and the standard defines this generator's output exactly, so each run tests
// the same bytes. One byte is kept from each 64-bit number.
Bytes noise(std::size_t count, unsigned seed) {
    std::mt19937_64 generator(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

Bytes text(std::size_t count) {
    Bytes bytes;
    while (bytes.size() < count) {
        // The number follows from the bytes so far, which makes lines that vary but share their
        // form: "entry 0", then "entry 63352" (8 * 7919).
        const std::string line = "entry " + std::to_string(bytes.size() * 7919 % 100003) + "\n";
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    bytes.resize(count);
    return bytes;
}

// Noise whose `length` bytes at `from` come again at `to`.
Bytes noiseRepeating(std::size_t count, std::size_t from, std::size_t length, std::size_t to) {
    Bytes bytes = noise(count, 5);
    // Overwrites in place, so the size stays count. Both ranges must fit in the block, and `to`
    // must not fall inside the source run.
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), length,
                bytes.begin() + static_cast<std::ptrdiff_t>(to));
    return bytes;
}

// Noise with `length` bytes of another kind at `at`.
Bytes noiseWith(std::size_t count, const Bytes& inside, std::size_t at) {
    Bytes bytes = noise(count, 6);
    // Replaces noise instead of inserting, so `at` plus the size of `inside` must not exceed
    // count.
    std::copy(inside.begin(), inside.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

TEST(ArchiveIncompressibleBlock, OnlyNoiseWithoutRepeatsIsTakenForIncompressible) {
    struct Case {
        std::string name;
        Bytes block;
        bool incompressible;
    };
    const std::size_t mebibyte = 1024 * kibibyte;
    // The misfit often sits where a coarse sample could miss it: in the short last piece, or 37
    // bytes off any alignment. A repeat of 40 bytes in 1 MiB saves next to nothing, so that block
    // still counts as incompressible.
    const std::vector<Case> cases{
        {"noise, a whole block", noise(8 * mebibyte, 1), true},
        {"noise, a short last block", noise(100 * kibibyte, 2), true},
        {"noise shorter than a piece", noise(32 * kibibyte, 3), false},
        {"nothing", {}, false},
        {"zeros", Bytes(mebibyte, 0), false},
        {"text", text(mebibyte), false},
        {"noise with a stretch of text", noiseWith(mebibyte, text(16 * kibibyte), 300 * kibibyte),
         false},
        {"noise with text in its short last piece",
         noiseWith(mebibyte + 70 * kibibyte, text(8 * kibibyte), mebibyte + 60 * kibibyte), false},
        {"noise whose run comes again further on, not aligned",
         noiseRepeating(mebibyte, 100 * kibibyte, 16 * kibibyte, 600 * kibibyte + 37), false},
        {"noise repeated right after itself",
         noiseRepeating(mebibyte, 0, 512 * kibibyte, 512 * kibibyte), false},
        {"noise of a few bytes repeated", noiseRepeating(mebibyte, 4000, 40, 500000), true},
    };
    for (const auto& [name, block, incompressible] : cases) {
        EXPECT_EQ(archive_detail::looksIncompressible(block), incompressible) << name;
    }
}

} // namespace
} // namespace orvane
