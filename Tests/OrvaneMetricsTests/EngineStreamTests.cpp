/*
 * Checks the two ends of a stream: a shared StreamChannel that values are sent into and the Stream
 * that takes them out. The channel holds a limited number of values and drops the oldest when
 * full. It ends through finish() or when its Stream is destroyed, and the termination callback
 * then runs once.
 */
#include "OrvaneMetrics/Engine/Stream.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace orvane {
namespace {

TEST(EngineStream, FullBufferDropsTheOldest) {
    auto channel = std::make_shared<StreamChannel<int>>(20);
    Stream<int> stream(channel);
    for (int value = 0; value < 25; ++value) {
        EXPECT_TRUE(channel->send(value));
    }
    for (int expected = 5; expected < 25; ++expected) {
        EXPECT_EQ(stream.tryNext(), expected);
    }
    EXPECT_FALSE(stream.tryNext());
}

// A value queued before the end is still delivered; after it next() returns empty instead of
// blocking.
TEST(EngineStream, FinishedStreamIsReadToTheEnd) {
    auto channel = std::make_shared<StreamChannel<int>>(2);
    int terminations = 0;
    channel->onTermination([&] { ++terminations; });
    Stream<int> stream(channel);
    channel->send(1);
    channel->finish();
    channel->finish();
    EXPECT_FALSE(channel->send(2));
    EXPECT_EQ(stream.next(), 1);
    EXPECT_FALSE(stream.next());
    EXPECT_EQ(terminations, 1);
}

// The unread 1 is discarded along with the consumer.
TEST(EngineStream, DroppingTheConsumerEndsTheStream) {
    auto channel = std::make_shared<StreamChannel<int>>(1);
    int terminations = 0;
    channel->onTermination([&] { ++terminations; });
    {
        Stream<int> stream(channel);
        channel->send(1);
    }
    EXPECT_TRUE(channel->hasEnded());
    EXPECT_FALSE(channel->send(2));
    EXPECT_FALSE(channel->tryNext());
    EXPECT_EQ(terminations, 1);
}

// Holds whether finish() comes before or during the wait.
TEST(EngineStream, WaitingConsumerWakesAtTheEnd) {
    auto channel = std::make_shared<StreamChannel<int>>(1);
    Stream<int> stream(channel);
    std::jthread producer([channel] { channel->finish(); });
    EXPECT_FALSE(stream.next());
}

} // namespace
} // namespace orvane
