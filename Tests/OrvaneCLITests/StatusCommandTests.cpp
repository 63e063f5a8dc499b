#include "KestrinSession.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "Platform/ChildProcess.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace orvane::testing {
namespace {

TEST(StatusCommandTest, ReportsTheMachineAndWhatTheDataFolderHolds) {
    const KestrinSession session;
    ASSERT_EQ(session.run({"cpu-limit", "set", "Safari", "80"}).status, 0);
    const auto result = session.run({"status"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto& document = result.json();
    EXPECT_NE(document["system"]->objectValue(), nullptr);
    EXPECT_NE((*document["system"])["cpu"], nullptr);
    EXPECT_EQ(*(*document["scan"])["indexed_items"]->numberValue(), 0);
    EXPECT_TRUE((*document["scan"])["roots"]->arrayValue()->empty());
    EXPECT_EQ(*document["quarantine_bytes"]->numberValue(), 0);
    const auto& limits = *document["cpu_limits"]->arrayValue();
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(*limits[0]["app"]->stringValue(), "Safari");
    EXPECT_EQ(*limits[0]["limit_percent"]->numberValue(), 80);
    EXPECT_EQ(limits[0].objectValue()->size(), 2u);
}

// A full scan killed part-way (a crash, a logout, power lost) recorded some of its roots, yet
// is no full scan: status says it was interrupted until a scan runs to its end.
TEST(StatusCommandTest, AFullScanKilledPartWayIsSaidToBeInterrupted) {
    KestrinSession session;
    if (const auto why = session.whyTemporaryFoldersAreShared()) {
        GTEST_SKIP() << *why;
    }
    // Enough folders that the walk is still going when it is killed.
    for (int folder = 0; folder < 200; ++folder) {
        for (int file = 0; file < 40; ++file) {
            session.writeFile(session.home() + "/tree/" + std::to_string(folder) + "/" +
                                  std::to_string(file),
                              "x");
        }
    }
    {
        platform::LaunchOptions options;
        options.environment = session.environment();
        options.standardOutput = platform::Redirection::nullDevice();
        options.standardError = platform::Redirection::nullDevice();
        platform::ChildProcess scan(KESTRIN_EXECUTABLE, {"scan"}, options);
        // Killed as soon as the walk has begun.
        const auto index = session.dataFolder() + "/storage-index.sqlite";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        bool begun = false;
        while (!begun && scan.isRunning() && std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(index)) {
                try {
                    begun =
                        !Database::open(index)
                             ->scalar("SELECT value FROM meta WHERE key = ?", {"full_scan_started"})
                             .isNull();
                } catch (const std::exception&) {
                    begun = false; // made right now
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(begun);
        ASSERT_TRUE(scan.isRunning()) << "the scan ended before it could be killed";
        scan.kill();
    }
    const auto interrupted = session.run({"status"});
    ASSERT_EQ(interrupted.status, 0) << interrupted.err;
    const auto& scan = *interrupted.json()["scan"];
    EXPECT_EQ(scan["interrupted"]->boolValue(), true) << interrupted.out;
    ASSERT_NE(scan["note"], nullptr) << interrupted.out;
    EXPECT_NE(scan["note"]->stringValue()->find("interrupted"), std::string::npos);

    ASSERT_EQ(session.run({"scan"}).status, 0);
    const auto finished = session.run({"status"});
    EXPECT_EQ((*finished.json()["scan"])["interrupted"]->boolValue(), false) << finished.out;
    EXPECT_EQ((*finished.json()["scan"])["note"], nullptr) << finished.out;
}

// On a busy machine the busiest application has a processor share: the command waits for a
// second process sample instead of reporting the first one's 0 %.
TEST(StatusCommandTest, TheBusiestApplicationHasAShare) {
    const KestrinSession session;
    platform::LaunchOptions options;
    options.standardOutput = platform::Redirection::nullDevice();
    platform::ChildProcess busy("/bin/sh", {"-c", "while :; do :; done"}, options);
    const auto result = session.run({"status"});
    busy.kill();
    ASSERT_EQ(result.status, 0) << result.err;
    const auto* top = (*result.json()["system"])["top_cpu"]->arrayValue();
    ASSERT_NE(top, nullptr);
    ASSERT_FALSE(top->empty());
    const auto share = (*top)[0]["cpu_percent"]->numberValue();
    ASSERT_TRUE(share.has_value()) << result.out;
    EXPECT_GT(*share, 0);
}

TEST(StatusCommandTest, WithoutADataFolderAnswersTheSystemAlone) {
    KestrinSession session;
    // A data home that is a file: the data folder cannot be made.
    const std::string blocked = session.root().path() / "blocked";
    session.writeFile(blocked, "");
    for (auto& variable : session.environment()) {
        if (variable.starts_with("XDG_DATA_HOME=")) {
            variable = "XDG_DATA_HOME=" + blocked;
        }
    }
    const auto result = session.run({"status"});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_NE(result.json().objectValue(), nullptr);
    EXPECT_EQ(result.json().objectValue()->size(), 1u);
    EXPECT_NE(result.json()["system"]->objectValue(), nullptr);
}

} // namespace
} // namespace orvane::testing
