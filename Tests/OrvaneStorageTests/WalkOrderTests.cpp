#include "OrvaneStorage/Scanner/Internal/WalkOrder.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace orvane {
namespace {

WalkOrder encoded(const std::vector<std::uint32_t>& places) {
    WalkOrder order;
    for (const std::uint32_t place : places) {
        order.push_back(place);
    }
    return order;
}

// Places compare as their sequences of positions do, across every width of the code and
// where one place lies inside another (a folder before its subfolders).
TEST(WalkOrder, ComparesAsTheSequenceOfPositions) {
    const std::uint32_t edges[] = {0,      1,        0x7F,       0x80,      0x81,   0xFF,
                                   0x100,  0x3FFF,   0x4000,     0x4001,    0xFFFF, 0x10000,
                                   0xC000, 0xFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
    std::mt19937 random(7);
    std::vector<std::vector<std::uint32_t>> places = {{}};
    for (int k = 0; k < 600; ++k) {
        std::vector<std::uint32_t> place(1 + random() % 5);
        for (std::uint32_t& position : place) {
            position = edges[random() % std::size(edges)];
        }
        places.push_back(place);
        // Its parent too, so that prefixes meet their descendants.
        places.emplace_back(place.begin(), place.end() - 1);
    }
    for (const auto& left : places) {
        for (const auto& right : places) {
            ASSERT_EQ(encoded(left) < encoded(right), left < right);
            ASSERT_EQ(encoded(left) == encoded(right), left == right);
        }
    }
}

} // namespace
} // namespace orvane
