#include "KestrinSession.hpp"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>

namespace orvane::testing {
namespace {

// A folder of the home's cache and what each of its files holds.
struct CacheFolder {
    std::string path;
    std::map<std::string, std::string> files;

    bool intact() const {
        for (const auto& [relative, contents] : files) {
            if (KestrinSession::readFile(path + "/" + relative) != contents) {
                return false;
            }
        }
        return true;
    }
};

int fromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

// `remove` and `cleanup apply` killed with SIGKILL at random moments, round after round:
// afterwards every folder is either in its place, whole, or listed in the quarantine, and
// every listed one comes back byte for byte. A few rounds run with the suite; the full loop
// of 50 runs with KESTRIN_KILL_ROUNDS=50 and the executable's --gtest_filter=KillLoop.*, past
// the suite's time limit. KESTRIN_KILL_SEED replays the kills of an earlier run.
TEST(KillLoop, EveryItemIsInPlaceOrListedAndRestorable) {
    KestrinSession session;
    const int rounds = fromEnvironment("KESTRIN_KILL_ROUNDS", 4);
    const auto seed = static_cast<std::uint32_t>(fromEnvironment(
        "KESTRIN_KILL_SEED", static_cast<int>(std::random_device()() & 0x7fffffff)));
    SCOPED_TRACE("KESTRIN_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    std::vector<CacheFolder> folders;
    for (int folder = 0; folder < 6; ++folder) {
        CacheFolder cache{session.home() + "/.cache/tool" + std::to_string(folder), {}};
        // One large folder, the others small.
        const int count = folder == 0 ? 1500 : 12;
        for (int index = 0; index < count; ++index) {
            const std::string relative =
                "part" + std::to_string(index % 9) + "/blob" + std::to_string(index);
            cache.files[relative] =
                std::string(64 + index % 300, static_cast<char>('a' + index % 26));
            session.writeFile(cache.path + "/" + relative, cache.files[relative]);
        }
        folders.push_back(std::move(cache));
    }

    // `cleanup apply` needs the index: only where a scan walks this test's files alone.
    std::string applyIDs;
    if (!session.whyTemporaryFoldersAreShared()) {
        ASSERT_EQ(session.run({"scan", "quick"}).status, 0);
        const auto listed = session.run({"cleanup", "list", "--all", "--no-duplicates"});
        for (const auto& item : *listed.json()["items"]->arrayValue()) {
            const std::string path = *item["path"]->stringValue();
            if (path.starts_with("~/.cache/tool")) {
                applyIDs += (applyIDs.empty() ? "" : ",") + *item["id"]->stringValue();
            }
        }
    }

    std::vector<std::string> remove{"remove"};
    for (const auto& folder : folders) {
        remove.push_back(folder.path);
    }
    remove.emplace_back("--confirm");
    // One whole run, put back at once, measures how long a run takes: the kills fall in its
    // last quarter and a little beyond, where the moves are.
    const auto measuredAt = std::chrono::steady_clock::now();
    ASSERT_EQ(session.run(remove).status, 0);
    auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - measuredAt);
    std::vector<std::string> putBack{"quarantine", "restore"};
    const auto moved = session.run({"quarantine", "list"});
    for (const auto& item : *moved.json()["items"]->arrayValue()) {
        putBack.push_back(std::to_string(static_cast<long>(*item["id"]->numberValue())));
    }
    ASSERT_EQ(session.run(putBack).status, 0);

    int killed = 0;
    int killedWithItemsMoved = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> arguments = remove;
        if (!applyIDs.empty() && round % 2 == 1) {
            arguments = {"cleanup", "apply", "--ids", applyIDs, "--confirm"};
        }
        platform::LaunchOptions options;
        options.environment = session.environment();
        options.standardOutput = platform::Redirection::nullDevice();
        options.standardError = platform::Redirection::nullDevice();
        const auto started = std::chrono::steady_clock::now();
        platform::ChildProcess child(KESTRIN_EXECUTABLE, arguments, options);
        // The moment of the kill is the point of this test, so it waits for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<long>(
            longest.count() * 3 / 4, longest.count() * 11 / 10)(random)));
        bool wasKilled = false;
        if (child.isRunning()) {
            child.kill();
            wasKilled = true;
            ++killed;
        } else {
            longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - started));
        }
        child.waitFor(std::chrono::minutes(1));

        const auto listed = session.run({"quarantine", "list"});
        ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
        std::map<std::string, std::string> listedIDs;
        for (const auto& item : *listed.json()["items"]->arrayValue()) {
            EXPECT_EQ(*item["state"]->stringValue(), "committed");
            listedIDs[*item["path"]->stringValue()] =
                std::to_string(static_cast<long>(*item["id"]->numberValue()));
        }
        std::vector<std::string> restore{"quarantine", "restore"};
        for (const auto& folder : folders) {
            const bool inPlace = std::filesystem::exists(folder.path);
            const bool inQuarantine = listedIDs.contains(folder.path);
            EXPECT_NE(inPlace, inQuarantine) << folder.path << "\n" << listed.out << listed.err;
            if (inPlace) {
                EXPECT_TRUE(folder.intact()) << folder.path;
            } else if (inQuarantine) {
                restore.push_back(listedIDs[folder.path]);
            }
        }
        killedWithItemsMoved += wasKilled && restore.size() > 2 ? 1 : 0;
        if (restore.size() > 2) {
            const auto restored = session.run(restore);
            ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
            for (const auto& result : *restored.json().arrayValue()) {
                EXPECT_TRUE(result["error"]->isNull()) << restored.out;
            }
        }
        for (const auto& folder : folders) {
            ASSERT_TRUE(folder.intact()) << folder.path;
        }
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    RecordProperty("killed", killed);
    RecordProperty("killedWithItemsMoved", killedWithItemsMoved);
}

} // namespace
} // namespace orvane::testing
