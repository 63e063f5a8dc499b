/*
 * Runs real commands through Tool::run and checks what comes back: nothing if the tool could not
 * be started, otherwise its status, its standard output and the flags for a time-out or cut
 * output. The last argument is the time limit in seconds.
 */
#include "OrvaneMetrics/System/Tool.hpp"
#include "Support/ProcessEnd.hpp"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

namespace orvane {
namespace {

const std::filesystem::path shell = "/bin/sh";

TEST(Tool, WhatCannotBeStartedIsAbsentAndNothingRuns) {
    for (const char* path : {"/nonexistent/tool", "/dev/null", "/", "/etc/hostname"}) {
        EXPECT_EQ(Tool::run(path, {}, 5), std::nullopt) << path;
    }
}

TEST(Tool, StatusAndOutputOfAFinishedRun) {
    auto quiet = Tool::run("/bin/true", {}, 5);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->status, 0);
    EXPECT_EQ(quiet->output, "");
    EXPECT_FALSE(quiet->timedOut);

    // Arguments reach the tool as they are; standard error is never captured.
    auto failing =
        Tool::run(shell, {"-c", "printf '%s' \"$1\"; echo noise >&2; exit 3", "x", "a;b c"}, 5);
    ASSERT_TRUE(failing);
    EXPECT_EQ(failing->status, 3);
    EXPECT_EQ(failing->output, "a;b c");

    auto invalid = Tool::run(shell, {"-c", "printf 'a\\377b'"}, 5);
    ASSERT_TRUE(invalid);
    // Byte 0xFF (octal 377) is never valid UTF-8 and comes back as U+FFFD. The literal is split
    // because the b would otherwise be read as part of the hex escape.
    EXPECT_EQ(invalid->output, "a\xEF\xBF\xBD"
                               "b");
}

TEST(Tool, OutputBeyondAPipeIsReadWhole) {
    // 512 KiB is eight times the usual 64 KiB pipe buffer, so the writer would block if the output
    // were not read while it runs.
    auto result = Tool::run(shell, {"-c", "head -c 524288 /dev/zero | tr '\\0' x"}, 30);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->output, std::string(524288, 'x'));
    EXPECT_FALSE(result->outputTruncated);
}

TEST(Tool, AFloodIsBoundedAndSaidSo) {
    auto result = Tool::run(shell, {"-c", "head -c 20000000 /dev/zero | tr '\\0' y"}, 60);
    ASSERT_TRUE(result);
    // Status 0 shows that the tool could write to its end although only the first part was kept.
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->output.size(), Tool::outputLimit);
    EXPECT_TRUE(result->outputTruncated);
}

TEST(Tool, ATimeOutEndsTheToolWithANonZeroStatus) {
    // Ends on the terminate request.
    auto polite = Tool::run(shell, {"-c", "echo started; exec sleep 30"}, 0.3);
    ASSERT_TRUE(polite);
    EXPECT_TRUE(polite->timedOut);
    // The status is the bare signal number; exec puts sleep in the shell's place, so the signal
    // ends it directly.
    EXPECT_EQ(polite->status, SIGTERM);
    EXPECT_EQ(polite->output, "started\n");

    // Ignores it, and is killed after the grace period.
    auto stubborn =
        Tool::run(shell, {"-c", "trap '' TERM; echo started; while :; do sleep 0.05; done"}, 0.3);
    ASSERT_TRUE(stubborn);
    EXPECT_TRUE(stubborn->timedOut);
    EXPECT_EQ(stubborn->status, SIGKILL);
    EXPECT_EQ(stubborn->output, "started\n");

    // Catches it and exits 0: still no success.
    auto cleanExit =
        Tool::run(shell, {"-c", "trap 'exit 0' TERM; while :; do sleep 0.05; done"}, 0.3);
    ASSERT_TRUE(cleanExit);
    EXPECT_TRUE(cleanExit->timedOut);
    EXPECT_NE(cleanExit->status, 0);
}

TEST(Tool, AGrandchildKeepingThePipeDoesNotHoldTheCaller) {
    auto started = std::chrono::steady_clock::now();
    // The background sleep inherits the pipe and keeps it open after the shell exits; waiting for
    // end of file would take 30 s.
    auto result = Tool::run(shell, {"-c", "sleep 30 & echo $!"}, 60);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    EXPECT_FALSE(result->timedOut);
    ASSERT_FALSE(result->output.empty());
    // The shell printed the sleep's pid, which shows here that the grandchild was ended too.
    EXPECT_TRUE(testing::hasEnded(std::stoi(result->output)));
}

} // namespace
} // namespace orvane
