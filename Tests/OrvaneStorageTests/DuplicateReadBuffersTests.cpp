#include "OrvaneStorage/Duplicates/Internal/ReadBuffers.hpp"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvane {
namespace {

using duplicates_detail::ReadBuffers;

// Fills a buffer with a byte of its own, so that any other buffer cut from the same room
// would show by changing it.
void mark(const ReadBuffers::Buffer& buffer, std::uint8_t value) {
    std::memset(buffer.bytes, value, buffer.capacity);
}

bool stillMarked(const ReadBuffers::Buffer& buffer, std::uint8_t value) {
    return std::all_of(buffer.bytes, buffer.bytes + buffer.capacity,
                       [value](std::uint8_t byte) { return byte == value; });
}

TEST(DuplicateReadBuffers, BuffersHeldTogetherNeverShareRoomAndGivenBackOnesServeAgain) {
    ReadBuffers buffers;
    // More of every size than the first slabs hold, so that buffers come from several slabs.
    const std::vector<std::size_t> sizes{1, 4096, 4097, 28 * 1024, 64 * 1024, ReadBuffers::largest};
    std::vector<ReadBuffers::Buffer> held;
    for (int round = 0; round < 60; ++round) {
        for (const std::size_t size : sizes) {
            const ReadBuffers::Buffer taken = buffers.take(size);
            ASSERT_NE(taken.bytes, nullptr);
            EXPECT_GE(taken.capacity, size);
            EXPECT_EQ(taken.size, 0U);
            mark(taken, static_cast<std::uint8_t>(held.size() % 251 + 1));
            held.push_back(taken);
        }
    }
    for (std::size_t index = 0; index < held.size(); ++index) {
        EXPECT_TRUE(stillMarked(held[index], static_cast<std::uint8_t>(index % 251 + 1)))
            << "buffer " << index << " shares room with another";
    }

    // Slabs grow as a size runs out again, but the room taken stays within twice what is
    // held and a first slab of sixteen buffers of each size.
    std::size_t heldBytes = 0;
    std::size_t firstSlabs = 0;
    for (const auto& buffer : held) {
        heldBytes += buffer.capacity;
    }
    for (std::size_t capacity = 4096; capacity <= ReadBuffers::largest; capacity *= 2) {
        firstSlabs += 16 * capacity;
    }
    const std::size_t reserved = buffers.reserved();
    EXPECT_LE(reserved, 2 * heldBytes + firstSlabs);
    for (const auto& buffer : held) {
        buffers.giveBack(buffer);
    }
    for (int round = 0; round < 20; ++round) {
        for (const std::size_t size : sizes) {
            buffers.take(size);
        }
    }
    EXPECT_EQ(buffers.reserved(), reserved) << "buffers given back were not handed out again";
    EXPECT_THROW(buffers.take(ReadBuffers::largest + 1), std::length_error);
}

TEST(DuplicateReadBuffers, ThreadsTakingAndGivingBackAtOnceNeverHoldTheSameRoom) {
    ReadBuffers buffers;
    constexpr int threads = 4;
    std::vector<int> overwritten(threads, 0);
    {
        std::vector<std::jthread> running;
        for (int thread = 0; thread < threads; ++thread) {
            running.emplace_back([&buffers, &overwritten, thread] {
                const auto value = static_cast<std::uint8_t>(thread + 1);
                for (int step = 0; step < 300; ++step) {
                    std::vector<ReadBuffers::Buffer> mine;
                    for (std::size_t size = 4096; size <= ReadBuffers::largest; size *= 2) {
                        mine.push_back(buffers.take(size));
                        mark(mine.back(), value);
                    }
                    for (const auto& buffer : mine) {
                        overwritten[static_cast<std::size_t>(thread)] +=
                            stillMarked(buffer, value) ? 0 : 1;
                        buffers.giveBack(buffer);
                    }
                }
            });
        }
    }
    EXPECT_EQ(overwritten, std::vector<int>(threads, 0));
}

} // namespace
} // namespace orvane
