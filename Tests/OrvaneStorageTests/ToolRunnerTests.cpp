/*
 * Checks how command-line tools are found and run, using small scripts and links that ToolFolder
 * places in temporary folders. A runner searches its folders in order and run() returns nothing
 * when the tool is absent; otherwise the result carries both output streams, a status and whether
 * time ran out. The status is the exit code or the number of the signal that ended the tool, so it
 * has to be read together with timedOut. The tests also fix what the tool receives: its arguments,
 * environment, working folder and standard input.
 */
#include "OrvaneStorage/Tools/ToolRunner.hpp"
#include "Platform/HomeFolder.hpp"
#include "Support/HomeVariable.hpp"
#include "Support/TemporaryFolder.hpp"
#include "ToolTestSupport.hpp"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::ToolFolder;

// Measured on the steady clock, so a change of the system time during a test cannot distort the
// limits.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ToolRunner, LocatesInFolderOrderAndNeverThroughTheSearchPath) {
    const ToolFolder first;
    const ToolFolder second;
    first.script("both", "exit 0");
    second.script("both", "exit 0");
    second.script("later", "exit 0");
    first.script("notExecutable", "exit 0", 0644);
    // A folder normally has its execute bits set, so a check of the permission alone would take it
    // for a tool.
    std::filesystem::create_directory(first / "folder");
    const ToolRunner runner({first.path(), second.path()});

    EXPECT_EQ(runner.locate("both"), first / "both");
    EXPECT_EQ(runner.locate("later"), second / "later");
    // On this process's search path, but in none of the runner's folders.
    EXPECT_EQ(runner.locate("sh"), std::nullopt);
    EXPECT_EQ(runner.locate("notExecutable"), std::nullopt);
    EXPECT_EQ(runner.locate("folder"), std::nullopt);
    // An empty name joined to a folder would give the folder itself, which is not a tool.
    EXPECT_EQ(runner.locate(""), std::nullopt);
    // A path is taken as it is, without searching.
    EXPECT_EQ(runner.locate("/bin/sh"), "/bin/sh");
    EXPECT_EQ(runner.locate(first / "notExecutable"), std::nullopt);
    // A name with a slash is not joined to the folders, although the first of them does hold
    // "both". The absolute path before it shows that the execute permission is required there too.
    EXPECT_EQ(runner.locate("./both"), std::nullopt);
}

TEST(ToolRunner, TheStandardFoldersAreTheNamedOnesHereInTheirOrder) {
    const std::vector<std::string> expected = {"/home/linuxbrew/.linuxbrew/bin",
                                               "/usr/local/bin",
                                               "/usr/bin",
                                               "/bin",
                                               "/usr/sbin",
                                               "/sbin"};
    const std::vector<std::string> folders = ToolRunner::standard().folders();
    // Must hold before the iterators below step six places forward.
    ASSERT_GE(folders.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(folders.begin(), folders.begin() + 6), expected);
    // The named folders start with one that the standard runner leaves out here: its own list
    // begins with the linuxbrew folder.
    EXPECT_EQ(ToolRunner::namedFolders().front(), "/opt/homebrew/bin");
    // The user's own tool folders come after the system's.
    EXPECT_EQ(std::vector<std::string>(folders.begin() + 6, folders.end()),
              ToolRunner::userFolders(platform::homeFolder()));
}

// Tools a user installed for themselves (pipx and uv in ~/.local/bin, npm under nvm) are
// found after the system's folders, the newest Node.js version first, and a system tool of
// the same name wins.
TEST(ToolRunner, TheUsersOwnToolFoldersFollowTheSystems) {
    const testing::TemporaryFolder home;
    // Chosen so that sorting as text would fail: as text "v9.11.2" comes after "v20.11.1", and
    // "v20.9.0" after "v20.11.1". The expected order compares the numbers, 20.11 before 20.9
    // before 18 before 9.
    for (const char* version : {"v9.11.2", "v20.11.1", "v18.19.0", "v20.9.0"}) {
        home.makeFolder(std::string(".nvm/versions/node/") + version + "/bin");
    }
    const std::string nodes = home / ".nvm/versions/node/";
    // ~/.local/bin is listed although nothing has created it yet, whereas the Node.js folders come
    // from what is found on disk.
    EXPECT_EQ(ToolRunner::userFolders(home.string()),
              (std::vector<std::string>{home / ".local/bin", nodes + "v20.11.1/bin",
                                        nodes + "v20.9.0/bin", nodes + "v18.19.0/bin",
                                        nodes + "v9.11.2/bin"}));
    const ToolRunner runner = ToolRunner::forHome(home.string());
    // Six system folders plus the five of the user make 11, so index 6 is the first of the user's.
    EXPECT_EQ(runner.folders().size(), 11U);
    EXPECT_EQ(runner.folders()[6], home / ".local/bin");

    // Names no system folder holds, standing for uv and npm.
    for (const char* tool :
         {".local/bin/uv-of-the-user", ".nvm/versions/node/v18.19.0/bin/npm-of-nvm",
          ".nvm/versions/node/v20.9.0/bin/npm-of-nvm", ".local/bin/sh"}) {
        std::filesystem::create_directories(std::filesystem::path(home / tool).parent_path());
        // The content does not matter, since these tools are located and never run. They are
        // created after the runner, so locate() has to look at the disk at each call.
        home.writeFile(tool, 1);
        std::filesystem::permissions(home / tool, std::filesystem::perms::owner_all);
    }
    EXPECT_EQ(runner.locate("uv-of-the-user"), home / ".local/bin/uv-of-the-user");
    // Version 20.11.1 is searched first but lacks the tool, so the search goes on to 20.9.0 and
    // stops before the copy in 18.19.0.
    EXPECT_EQ(runner.locate("npm-of-nvm"), nodes + "v20.9.0/bin/npm-of-nvm");
    ASSERT_TRUE(runner.locate("sh").has_value());
    EXPECT_NE(runner.locate("sh"), home / ".local/bin/sh");
}

TEST(ToolRunner, AMissingToolStartsNothing) {
    const ToolFolder folder;
    EXPECT_EQ(ToolRunner({folder.path()}).run("absent", {}, 5), std::nullopt);
}

// A tool blocks once a pipe is full, so a runner that read one stream to its end before the other
// would hang here. Both have to be drained at the same time.
TEST(ToolRunner, CapturesLargeOutputOnBothStreamsCompletely) {
    const ToolFolder folder;
    // About 400 KB on each stream, far more than a pipe holds, written alternately.
    folder.script("chatty",
                  "i=0\n"
                  "while [ $i -lt 4000 ]; do\n"
                  "  echo \"out $i ........................................................"
                  "..........................................\"\n"
                  "  echo \"err $i ........................................................"
                  "..........................................\" >&2\n"
                  "  i=$((i+1))\n"
                  "done\n"
                  "exit 4");
    const auto output = ToolRunner({folder.path()}).run("chatty", {}, 120);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->status, 4);
    EXPECT_FALSE(output->timedOut);
    EXPECT_GT(output->stdout.size(), 400'000u);
    // "out" and "err" have the same length, so equal sizes show that neither stream lost a part.
    EXPECT_EQ(output->stdout.size(), output->stderr.size());
    EXPECT_TRUE(output->stdout.starts_with("out 0 "));
    EXPECT_NE(output->stdout.find("out 3999 "), std::string::npos);
    EXPECT_NE(output->stderr.find("err 3999 "), std::string::npos);
}

TEST(ToolRunner, AToolFloodingStandardErrorEndsAndKeepsItsOutput) {
    const ToolFolder folder;
    folder.script("flood", "/usr/bin/head -c 20000000 /dev/zero | /usr/bin/tr '\\0' x >&2\n"
                           "echo finished");
    const auto output = ToolRunner({folder.path()}).run("flood", {}, 120);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->status, 0);
    // The word is printed after the flood, so it arrives only if the flood was read to its end.
    // The 20,000,000 bytes are all "x", so decoding does not change their number.
    EXPECT_EQ(output->stdout, "finished\n");
    EXPECT_EQ(output->stderr.size(), 20'000'000u);
}

TEST(ToolRunner, AToolSleepingPastItsTimeOutIsEndedAndNeverReportsSuccess) {
    const ToolFolder folder;
    // With exec the sleep takes the place of the shell, so the request to end reaches the sleeping
    // program itself.
    folder.script("sleeper", "echo started\nexec /bin/sleep 60");
    const auto start = std::chrono::steady_clock::now();
    const auto output = ToolRunner({folder.path()}).run("sleeper", {}, 0.5);
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->timedOut);
    EXPECT_EQ(output->status, SIGTERM);
    EXPECT_EQ(output->stdout, "started\n");
    // The limit is the time-out of 0.5 seconds, the grace period of 3 and 2 to spare: 5.5 seconds,
    // far below the 60 the tool would sleep.
    EXPECT_LT(secondsSince(start), 0.5 + 3 + 2);
}

TEST(ToolRunner, AToolIgnoringTheRequestToEndIsKilledAfterTheGracePeriod) {
    const ToolFolder folder;
    // Ignores SIGTERM and exits 0 only if it ever gets to: it must not.
    folder.script("stubborn", "trap '' TERM\n/bin/sleep 60\nexit 0");
    const auto start = std::chrono::steady_clock::now();
    const auto output = ToolRunner({folder.path()}).run("stubborn", {}, 0.2);
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->timedOut);
    EXPECT_EQ(output->status, SIGKILL);
    // At least 3 seconds show that the grace period was granted. At most 6.2 show that the runner
    // does not wait for the sleep to finish.
    EXPECT_GE(secondsSince(start), 3.0);
    EXPECT_LT(secondsSince(start), 0.2 + 3 + 2 + 1);
}

TEST(ToolRunner, AToolKilledByASignalReportsTheSignalNeverZero) {
    const ToolFolder folder;
    folder.script("crasher", "echo partial\nkill -SEGV $$");
    const auto output = ToolRunner({folder.path()}).run("crasher", {}, 30);
    ASSERT_TRUE(output);
    EXPECT_FALSE(output->timedOut);
    // The plain signal number is reported, without the 128 that a shell adds, and timedOut stays
    // false because the tool ended by itself.
    EXPECT_EQ(output->status, SIGSEGV);
    EXPECT_EQ(output->stdout, "partial\n");
}

TEST(ToolRunner, InvalidUTF8IsReplaced) {
    const ToolFolder folder;
    folder.script("bytes", "printf 'a\\377b'; printf 'c\\300' >&2");
    const auto output = ToolRunner({folder.path()}).run("bytes", {}, 30);
    ASSERT_TRUE(output);
    // The bytes FF and C0 occur in no valid UTF-8, and each becomes U+FFFD, written EF BF BD. The
    // literal is split because "b" is a hexadecimal digit and would be read as part of the escape
    // before it.
    EXPECT_EQ(output->stdout, "a\xEF\xBF\xBD"
                              "b");
    EXPECT_EQ(output->stderr, "c\xEF\xBF\xBD");
}

TEST(ToolRunner, TheChildSeesOnlyTheFixedEnvironmentUnlessOneIsGiven) {
    const ToolFolder folder;
    // env without arguments prints its environment, so the output is exactly what the child was
    // given.
    folder.link("printenv", "/usr/bin/env");
    const ToolRunner runner({folder.path(), "/usr/bin"});

    // The home of the rest of the system, $HOME, not the user database's.
    const testing::HomeVariable home(folder.path().c_str());
    const auto standard = runner.run("printenv", {}, 30);
    ASSERT_TRUE(standard);
    // PATH is built from the runner's own folders, and HOME is read when the tool is run, since
    // the variable changed after the runner was made.
    EXPECT_EQ(standard->stdout, "HOME=" + folder.path() +
                                    "\nHOMEBREW_NO_AUTO_UPDATE=1\nLANG=en_US.UTF-8\nPATH=" +
                                    folder.path() + ":/usr/bin\n");

    const auto given = runner.run(
        "printenv", {}, 30,
        std::map<std::string, std::string>{{"HOMEBREW_NO_AUTO_UPDATE", "0"}, {"ONLY", "this"}});
    ASSERT_TRUE(given);
    // A given environment replaces the fixed one, so HOME, LANG and PATH are gone.
    // HOMEBREW_NO_AUTO_UPDATE is still forced to 1, although the caller asked for 0.
    EXPECT_EQ(given->stdout, "HOMEBREW_NO_AUTO_UPDATE=1\nONLY=this\n");
}

TEST(ToolRunner, RunsInTheRootFolderWithNothingOnStandardInput) {
    const ToolFolder folder;
    folder.link("where", "/bin/pwd");
    folder.link("reader", "/bin/cat");
    const ToolRunner runner({folder.path()});

    const auto where = runner.run("where", {}, 30);
    ASSERT_TRUE(where);
    EXPECT_EQ(where->stdout, "/\n");

    const auto reader = runner.run("reader", {}, 30);
    ASSERT_TRUE(reader);
    // cat ends by itself only when its input is at its end. If it had inherited an open terminal
    // it would run into the time-out instead.
    EXPECT_EQ(reader->status, 0);
    EXPECT_FALSE(reader->timedOut);
    EXPECT_EQ(reader->stdout, "");
}

TEST(ToolRunner, ArgumentsReachTheToolUnchanged) {
    const ToolFolder folder;
    folder.script("echoer", "for a in \"$@\"; do echo \"[$a]\"; done");
    const auto output =
        ToolRunner({folder.path()}).run("echoer", {"two words", "$HOME", "; rm -rf /", ""}, 30);
    ASSERT_TRUE(output);
    // One bracketed line for each argument shows that spaces, "$HOME" and ";" pass no shell on the
    // way, and that the empty argument is not dropped.
    EXPECT_EQ(output->stdout, "[two words]\n[$HOME]\n[; rm -rf /]\n[]\n");
}

} // namespace
} // namespace orvane
