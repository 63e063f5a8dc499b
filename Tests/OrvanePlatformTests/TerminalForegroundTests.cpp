/*
 * Checks that a job started in front of its terminal counts as foreground, while a detached job
 * and the ids 0 and -1 do not.
 */
#include "Platform/TerminalForeground.hpp"
#include "Support/TerminalJob.hpp"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(TerminalForeground, OnlyTheForegroundJobOfATerminalCounts) {
    testing::TerminalJob inFront(true);
    EXPECT_TRUE(isTerminalForeground(inFront.pid()));
    testing::TerminalJob detached(false);
    EXPECT_FALSE(isTerminalForeground(detached.pid()));
    EXPECT_FALSE(isTerminalForeground(0));
    EXPECT_FALSE(isTerminalForeground(-1));
}

} // namespace
} // namespace orvane::platform
