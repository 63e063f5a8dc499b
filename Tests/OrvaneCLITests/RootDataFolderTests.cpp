#include "KestrinSession.hpp"
#include "Support/ReachableProgram.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

using testing::KestrinResult;
using testing::KestrinSession;

constexpr uid_t user = 65534;

// One run of `kestrin` through `wrapper` (a program and its first words), with `environment`;
// no scan runs, so the machine's temporary folders play no part.
KestrinResult runThrough(const std::filesystem::path& kestrin,
                         const std::vector<std::string>& environment,
                         std::vector<std::string> wrapper,
                         const std::vector<std::string>& arguments) {
    std::vector<std::string> words(wrapper.begin() + 1, wrapper.end());
    words.emplace_back(kestrin);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return KestrinSession::runProgram(wrapper.front(), words, environment, "/");
}

// Every entry below `folder` (itself included) that `owner` does not own.
std::vector<std::string> notOwnedBy(const std::filesystem::path& folder, uid_t owner) {
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end;
         !error && entry != end; entry.increment(error)) {
        struct stat status {};
        if (::lstat(entry->path().c_str(), &status) == 0 && status.st_uid != owner) {
            found.push_back(entry->path().string());
        }
    }
    return found;
}

// "sudo -E kestrin …": root with a home and data folder of another account's in its
// environment. Root keeps its own data folder, so the account's own commands afterwards find
// their folder theirs; the account's own files are left for it to remove, and what root owns
// there and moved is root's to put back. Root's runs see the
// session's folder at /root, in a mount namespace of their own, so that its home and its
// data folder lie on one mount as on a machine. The tool and the session lie in folders made
// here: the build folder may lie below /root, which that mount hides, and which is closed to
// the other account.
TEST(RootDataFolder, ARootRunWithAnotherAccountsHomeLeavesThatAccountsDataFolderAlone) {
    if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/unshare") ||
        !std::filesystem::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root, unshare and setpriv, to run as root and as another user";
    }
    const testing::TemporaryFolder parent;
    if (parent.path().string().starts_with("/root/")) {
        GTEST_SKIP() << "the temporary folder lies below /root, which root's runs see replaced";
    }
    std::filesystem::permissions(parent.path(), std::filesystem::perms(0755));
    const testing::ReachableProgram kestrin("kestrin");
    KestrinSession session(parent.path());
    std::filesystem::permissions(session.root().path(), std::filesystem::perms(0755));
    const std::string users = session.home() + "/users.txt";
    session.writeFile(users, "the user's");
    for (const std::string& folder :
         {session.home(), session.dataHome(), session.runtimeFolder(), users}) {
        ASSERT_EQ(::chown(folder.c_str(), user, user), 0) << folder;
    }
    const std::string file = session.home() + "/f.txt";
    session.writeFile(file, "root's");
    const auto with = [&](const std::string& home, const std::string& dataHome) {
        auto environment = session.environment();
        for (auto& variable : environment) {
            if (variable.starts_with("HOME=")) {
                variable = "HOME=" + home;
            } else if (variable.starts_with("XDG_DATA_HOME=")) {
                variable = "XDG_DATA_HOME=" + dataHome;
            }
        }
        environment.push_back("SESSION=" + session.root().string());
        return environment;
    };
    const auto rootsEnvironment = with("/root/home", "/root/data");
    const auto usersEnvironment = with(session.home(), session.dataHome());
    const std::vector<std::string> asRoot{"/usr/bin/unshare",
                                          "--mount",
                                          "--propagation",
                                          "private",
                                          "/bin/sh",
                                          "-c",
                                          "mount --bind \"$SESSION\" /root && exec \"$0\" \"$@\""};
    const std::vector<std::string> asUser{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                          "--clear-groups"};

    const auto refused = runThrough(kestrin.path(), rootsEnvironment, asRoot,
                                    {"remove", "/root/home/users.txt", "--confirm"});
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("run Kestrin as"), std::string::npos) << refused.out;
    EXPECT_EQ(KestrinSession::readFile(users), "the user's");

    const auto removed = runThrough(kestrin.path(), rootsEnvironment, asRoot,
                                    {"remove", "/root/home/f.txt", "--confirm"});
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::is_directory(session.root() / ".local/share/Kestrin/Quarantine"));
    EXPECT_EQ(notOwnedBy(session.dataHome(), user), std::vector<std::string>{});

    const auto listed =
        runThrough(kestrin.path(), usersEnvironment, asUser, {"quarantine", "list"});
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
    EXPECT_EQ(notOwnedBy(session.dataHome(), user), std::vector<std::string>{});

    const auto restored =
        runThrough(kestrin.path(), rootsEnvironment, asRoot, {"quarantine", "restore", "1"});
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(KestrinSession::readFile(file), "root's");
    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0U);
}

} // namespace
} // namespace orvane
