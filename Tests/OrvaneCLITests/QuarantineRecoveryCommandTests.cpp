#include "InterruptedQuarantine.hpp"
#include "KestrinSession.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

// A folder of the home's cache with `files` files of distinct contents.
std::string makeVictim(const KestrinSession& session, int files) {
    const std::string folder = session.home() + "/.cache/victim";
    for (int index = 0; index < files; ++index) {
        session.writeFile(folder + "/sub" + std::to_string(index % 7) + "/file" +
                              std::to_string(index),
                          "contents of " + std::to_string(index));
    }
    return folder;
}

bool holdsVictim(const std::string& folder, int files) {
    for (int index = 0; index < files; ++index) {
        if (KestrinSession::readFile(folder + "/sub" + std::to_string(index % 7) + "/file" +
                                     std::to_string(index)) !=
            "contents of " + std::to_string(index)) {
            return false;
        }
    }
    return true;
}

std::string idText(const JSONValue& item) {
    return std::to_string(static_cast<long>(*item["id"]->numberValue()));
}

const std::string completedLine = "kestrin: 1 interrupted move into the quarantine had "
                                  "completed; the item is in the quarantine and can be "
                                  "restored.\n";

// Killed after its rename and before its journal's final write, a move leaves the folder in
// the quarantine with its row planned. Every command that reads or changes the quarantine
// settles that first and says so: the folder is listed, and comes back byte for byte.
struct SettlingCommand {
    std::vector<std::string> arguments;
    // The command itself puts the folder back (it restores the first item).
    bool putsBack = false;
};

class AnInterruptedMove : public ::testing::TestWithParam<SettlingCommand> {};

TEST_P(AnInterruptedMove, IsSettledByTheNextCommandAndRestorable) {
    const KestrinSession session;
    const std::string victim = makeVictim(session, 20);
    const InterruptedQuarantine quarantine(session);
    quarantine.moveKilledAfterItsRename(victim);
    ASSERT_FALSE(std::filesystem::exists(victim));

    auto arguments = GetParam().arguments;
    for (auto& argument : arguments) {
        if (argument == "ABSENT") {
            argument = session.home() + "/absent.txt";
        }
    }
    const auto settled = session.run(arguments);
    EXPECT_NE(settled.err.find(completedLine), std::string::npos) << settled.err;
    if (GetParam().putsBack) {
        EXPECT_TRUE(holdsVictim(victim, 20));
        return;
    }

    const auto listed = session.run({"quarantine", "list"});
    EXPECT_EQ(listed.err, "");
    ASSERT_EQ(listed.json()["items"]->arrayValue()->size(), 1u) << listed.out;
    const auto& item = listed.json()["items"]->arrayValue()->front();
    EXPECT_EQ(*item["path"]->stringValue(), victim);
    EXPECT_EQ(*item["state"]->stringValue(), "committed");

    const auto restored = session.run({"quarantine", "restore", idText(item)});
    ASSERT_EQ(restored.status, 0) << restored.out;
    ASSERT_EQ(restored.json().arrayValue()->size(), 1u) << restored.out;
    EXPECT_TRUE(restored.json().arrayValue()->front()["error"]->isNull()) << restored.out;
    EXPECT_TRUE(holdsVictim(victim, 20));
}

INSTANTIATE_TEST_SUITE_P(Commands, AnInterruptedMove,
                         ::testing::Values(SettlingCommand{{"quarantine", "list"}},
                                           SettlingCommand{{"quarantine", "restore", "1"}, true},
                                           SettlingCommand{
                                               {"quarantine", "delete", "99", "--confirm"}},
                                           SettlingCommand{{"remove", "ABSENT", "--confirm"}},
                                           SettlingCommand{{"uninstall", "--restore-quarantine"}}));

// An emptying killed in the middle of its deletion leaves the item half deleted with its row
// purging: the list keeps showing it, and the next emptying finishes it.
TEST(AnInterruptedPurge, StaysListedUntilTheNextEmptyingFinishesIt) {
    const KestrinSession session;
    const std::string victim = makeVictim(session, 400);
    const InterruptedQuarantine quarantine(session);
    quarantine.quarantine(victim);
    const auto before = session.run({"quarantine", "list"}).json();
    ASSERT_EQ(before["items"]->arrayValue()->size(), 1u);
    const auto id =
        static_cast<std::int64_t>(*before["items"]->arrayValue()->front()["id"]->numberValue());

    quarantine.crashWhile({CrashPoint::Call::unlink, 50}, [&](CleanupExecutor& executor) {
        executor.purge({id}, InterruptedQuarantine::confirmedPurge({id}));
    });

    const auto listed = session.run({"quarantine", "list"});
    EXPECT_NE(listed.err.find("kestrin: 1 item in the quarantine is only partly deleted; "
                              "quarantine empty --confirm finishes deleting it.\n"),
              std::string::npos)
        << listed.err;
    ASSERT_EQ(listed.json()["items"]->arrayValue()->size(), 1u) << listed.out;
    EXPECT_EQ(*listed.json()["items"]->arrayValue()->front()["state"]->stringValue(), "purging");
    EXPECT_EQ(*listed.json()["bytes"]->numberValue(), 4096);

    const auto emptied = session.run({"quarantine", "empty", "--confirm"});
    ASSERT_EQ(emptied.status, 0) << emptied.out;
    EXPECT_EQ(*emptied.json()["emptied"]->numberValue(), 1);
    EXPECT_EQ(session.run({"quarantine", "list"}).json(),
              JSONValue::object({{"bytes", 0}, {"items", JSONValue::Array{}}}));
    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_empty(session.dataFolder() + "/Quarantine", error));
}

// Uninstalling runs recovery first, so a folder an interrupted move left in the quarantine
// is put back; an item found in a batch folder without a row or a recorded place is named and
// kept; and while the quarantine folder holds something that is no item at all, it refuses
// before anything is changed, as it does for the system quarantine.
TEST(UninstallAfterAnInterruption, PutsBackWhatRecoveryFindsAndKeepsWhatItCannotPutBack) {
    if (KestrinSession().uninstallNeedsAdministrator()) {
        GTEST_SKIP() << "parts of the product are installed on this machine";
    }
    const KestrinSession session;
    const std::string victim = makeVictim(session, 20);
    const InterruptedQuarantine quarantine(session);
    quarantine.moveKilledAfterItsRename(victim);
    // Something of the user's in a batch folder that no journal row names, with no note of
    // where it came from.
    const std::string batch = "2026-01-01T000000Z-ABCDEF";
    const std::string found = session.dataFolder() + "/Quarantine/" + batch + "/9-notes";
    session.writeFile(found, "notes");
    // And a file that is no batch folder's item.
    const std::string stray = session.dataFolder() + "/Quarantine/stray.txt";
    session.writeFile(stray, "stray");

    const auto refused = session.run({"uninstall", "--restore-quarantine", "--confirm"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(*refused.json()["error"]->stringValue(),
              "the quarantine holds items its journal does not show, such as " + stray +
                  "; move them out of the quarantine folder, then uninstall again. Nothing was "
                  "changed");
    EXPECT_NE(refused.err.find(completedLine), std::string::npos) << refused.err;
    EXPECT_EQ(KestrinSession::readFile(stray), "stray");
    EXPECT_EQ(KestrinSession::readFile(found), "notes");
    EXPECT_TRUE(std::filesystem::exists(session.dataFolder() + "/orvane.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(victim));

    std::filesystem::rename(stray, session.home() + "/stray.txt");
    const auto result = session.run({"uninstall", "--restore-quarantine", "--confirm"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(*result.json()["restored"]->numberValue(), 1);
    EXPECT_EQ(*result.json()["not_restored"], JSONValue::array({found})) << result.out;
    EXPECT_TRUE(holdsVictim(victim, 20));
    EXPECT_EQ(
        KestrinSession::readFile(session.home() + "/Kestrin Quarantine/" + batch + "/9-notes"),
        "notes");
    EXPECT_FALSE(std::filesystem::exists(session.dataFolder()));
}

} // namespace
} // namespace orvane::testing
