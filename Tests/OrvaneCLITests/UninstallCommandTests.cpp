/*
 * Checks `uninstall` by its exit status, its JSON and what is left on disk: 64 without exactly one
 * quarantine choice, 0 for a plan or a finished run, 75 while the application runs. Tests that
 * need a quarantined item first run `remove --confirm` on a file in the session's home. A renamed
 * sleep process or a listening socket plays the running application, and the environment given to
 * that process decides whether it belongs to the session's data folder or to another.
 */
#include "KestrinSession.hpp"
#include "Platform/FileDescriptor.hpp"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>

namespace orvane::testing {
namespace {

// Compared word for word with the last step but one of the plan, so a new wording in the tool has
// to be repeated here.
const std::string dataStep =
    "Delete Kestrin's data: history, scan index, settings, AI models and the cloud API key.";

TEST(UninstallCommandTest, AChoiceOfExactlyOneQuarantineFlagIsRequired) {
    const KestrinSession session;
    // No choice, a confirmation without a choice, and both choices at once: --confirm does not
    // stand in for a choice.
    const std::vector<std::vector<std::string>> cases = {
        {"uninstall"},
        {"uninstall", "--confirm"},
        {"uninstall", "--restore-quarantine", "--delete-quarantine"},
    };
    for (const auto& arguments : cases) {
        const auto result = session.run(arguments);
        EXPECT_EQ(result.status, 64) << arguments.back();
        EXPECT_EQ(
            result.json(),
            JSONValue::object(
                {{"error", "choose what happens to quarantined items"},
                 {"usage", "uninstall --restore-quarantine|--delete-quarantine [--confirm]"}}));
    }
    // A flag spelt otherwise is a typing error of its own.
    const auto misspelt = session.run({"uninstall", "--restore-quarantine=yes", "--confirm"});
    // Status 2 with nothing on standard output tells this apart from the cases above, which print
    // a JSON object there.
    EXPECT_EQ(misspelt.status, 2);
    EXPECT_EQ(misspelt.out, "");
    // Not one of the four runs, two of them with --confirm, has created the data folder.
    EXPECT_FALSE(std::filesystem::exists(session.dataFolder()));
}

TEST(UninstallCommandTest, WithoutConfirmOnlyThePlanIsPrinted) {
    const KestrinSession session;
    const std::string victim = session.home() + "/old-notes.txt";
    session.writeFile(victim, "notes");
    // Puts exactly one item in the quarantine, the "1 item" that the plan counts below.
    ASSERT_EQ(session.run({"remove", victim, "--confirm"}).status, 0);

    const auto result = session.run({"uninstall", "--delete-quarantine"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto& document = result.json();
    EXPECT_EQ(*document["hint"]->stringValue(), "add --confirm to do it");
    ASSERT_NE(document["administrator_prompt"]->boolValue(), std::nullopt);
    std::vector<std::string> steps;
    for (const auto& step : *document["plan"]->arrayValue()) {
        steps.push_back(*step.stringValue());
    }
    // Run from a build folder, the tool has no application to move to the trash: its programs
    // stay where they are, and the plan says where.
    ASSERT_GE(steps.size(), 3U);
    // The steps are checked from the end because the password step, when there is one, shifts the
    // front: the quarantine step is at index 0 of three steps, but at index 1 of four.
    EXPECT_EQ(steps.back(),
              "Leave Kestrin's programs in " +
                  std::filesystem::canonical(KESTRIN_EXECUTABLE).parent_path().string() +
                  "; remove them yourself once Kestrin has quit.");
    EXPECT_EQ(steps[steps.size() - 2], dataStep);
    EXPECT_EQ(steps[steps.size() - 3], "Delete the 1 item in the quarantine for good.");
    // Comparing the two booleans tests both directions: the password step comes first if the
    // prompt is announced, and is not first if it is not.
    EXPECT_EQ(
        steps.front() ==
            "Ask once for an administrator password (for the parts outside your home folder).",
        *document["administrator_prompt"]->boolValue());
    // Planning has changed nothing: the data is still there, and the removed file has not come
    // back.
    EXPECT_TRUE(std::filesystem::exists(session.dataFolder()));
    EXPECT_FALSE(std::filesystem::exists(victim));
}

// A stand-in for the desktop application: a process whose program file is named as the
// application's, started with `environment`.
platform::ChildProcess standInApplication(const KestrinSession& session,
                                          const std::vector<std::string>& environment) {
    const auto program = session.root().path() / "kestrin-app";
    // A second call in the same session reuses the copy, since copy_file fails on an existing
    // target.
    if (!std::filesystem::exists(program)) {
        std::filesystem::copy_file("/bin/sleep", program);
    }
    platform::LaunchOptions options;
    options.environment = environment;
    // The argument makes sleep last 600 seconds, far longer than a run of the tool, so the process
    // is still there when the tool looks for it.
    return platform::ChildProcess(program, {"600"}, options);
}

// A confirmed run for each choice reports what it did, also while the application of
// another data folder runs (another account's, or a test's beside this one).
// The confirmed runs happen only where nothing outside the home folder is installed, so the
// test never needs an administrator step on the machine it runs on.
TEST(UninstallCommandTest, AConfirmedRunReportsWhatItDid) {
    // `counted` is the report key that must read 1 for this flag; the other flag's key must read
    // 0. `itemBack` says whether the file is at its old path afterwards.
    const struct {
        std::string flag;
        std::string counted;
        bool itemBack;
    } choices[] = {{"--restore-quarantine", "restored", true},
                   {"--delete-quarantine", "deleted", false}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.flag);
        KestrinSession session;
        auto elsewhere = session.environment();
        for (auto& entry : elsewhere) {
            if (entry.starts_with("XDG_DATA_HOME=")) {
                entry = "XDG_DATA_HOME=" + session.root().string() + "/other-data";
            }
        }
        auto otherApplication = standInApplication(session, elsewhere);
        const std::string victim = session.home() + "/old-notes.txt";
        session.writeFile(victim, "notes");
        ASSERT_EQ(session.run({"remove", victim, "--confirm"}).status, 0);
        // The plan alone tells whether an administrator step would be needed, without doing
        // anything. The skip leaves the whole test, not just this choice.
        const auto plan = session.run({"uninstall", choice.flag});
        ASSERT_EQ(plan.status, 0) << plan.err;
        if (*plan.json()["administrator_prompt"]->boolValue()) {
            GTEST_SKIP() << "parts of the product are installed on this machine";
        }
        const auto result = session.run({"uninstall", choice.flag, "--confirm"});
        ASSERT_EQ(result.status, 0) << result.err;
        const auto& report = result.json();
        EXPECT_EQ(*report["cancelled"]->boolValue(), false);
        EXPECT_EQ(*report[choice.counted]->numberValue(), 1);
        EXPECT_EQ(*report[choice.itemBack ? "deleted" : "restored"]->numberValue(), 0);
        EXPECT_EQ(*report["not_restored"], JSONValue::array({}));
        EXPECT_EQ(*report["removed"], JSONValue::array({JSONValue(session.dataFolder())}));
        EXPECT_EQ(*report["failed"], JSONValue::object({}));
        // Null, because a tool run from a build folder has no application to move to the trash.
        EXPECT_EQ(*report["trashed_app"], JSONValue());
        // With --restore-quarantine the notes outlive the data folder; with --delete-quarantine
        // they are gone with it.
        EXPECT_EQ(std::filesystem::exists(victim), choice.itemBack);
        EXPECT_FALSE(std::filesystem::exists(session.dataFolder()));
        otherApplication.kill();
    }
}

// The running application keeps a confirmed run out, found by its program or by its socket
// answering, while the plan alone is still given.
TEST(UninstallCommandTest, AConfirmedRunIsRefusedWhileTheApplicationRuns) {
    const auto byProgram = [](KestrinSession& session) {
        return std::make_shared<platform::ChildProcess>(
            standInApplication(session, session.environment()));
    };
    const auto bySocket = [](KestrinSession& session) {
        const auto socketPath = session.runtimeFolder() + "/kestrin-app.socket";
        auto listener = std::make_shared<platform::FileDescriptor>(
            ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        EXPECT_EQ(::bind(listener->get(), reinterpret_cast<sockaddr*>(&address), sizeof address),
                  0);
        // Listening is enough for the socket to answer: the kernel completes connections into the
        // queue, so no accept is needed here.
        EXPECT_EQ(::listen(listener->get(), 4), 0);
        return listener;
    };
    const struct {
        const char* name;
        // The two starters return different pointer types. A shared_ptr<void> holds either and
        // still destroys it as its real type.
        std::function<std::shared_ptr<void>(KestrinSession&)> start;
    } cases[] = {{"its program runs", byProgram}, {"its socket answers", bySocket}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        KestrinSession session;
        // Held to the end of the round, so that the application still counts as running for both
        // the plan and the confirmed run.
        const auto running = testCase.start(session);
        const auto plan = session.run({"uninstall", "--restore-quarantine"});
        EXPECT_EQ(plan.status, 0) << plan.err;
        EXPECT_NE(plan.json()["plan"], nullptr);

        const auto refused = session.run({"uninstall", "--restore-quarantine", "--confirm"});
        EXPECT_EQ(refused.status, 75);
        EXPECT_EQ(refused.json(),
                  JSONValue::object({{"error", "Kestrin is running"},
                                     {"hint", "quit the app first; it holds the database"}}));
        // The refusal comes before any deletion, so the data that the application is using stays
        // whole.
        EXPECT_TRUE(std::filesystem::exists(session.dataFolder()));
    }
}

} // namespace
} // namespace orvane::testing
