#include "Platform/ProcessTable.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

// A child that sleeps in `folder`, running the program at `program`; killed and reaped at
// the end of the scope.
class SleepingChild {
public:
    SleepingChild(const std::string& program, const std::string& folder) {
        int ready[2];
        if (::pipe(ready) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(126);
            }
            ::fcntl(ready[1], F_SETFD, FD_CLOEXEC);
            ::execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // The write end closes on exec (or exit): then /proc shows the new program.
        char byte;
        while (::read(ready[0], &byte, 1) > 0) {
        }
        ::close(ready[0]);
    }
    ~SleepingChild() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    int pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

TEST(ProcessTable, FindsAChildByItsExecutableAndWorkingFolder) {
    testing::TemporaryFolder folder;
    const auto work = std::filesystem::canonical(folder.path()).string();
    const SleepingChild child("/bin/sleep", work);
    const ProcessTable table;
    const auto pids = table.processIDs();
    EXPECT_NE(std::find(pids.begin(), pids.end(), child.pid()), pids.end());
    EXPECT_NE(std::find(pids.begin(), pids.end(), static_cast<int>(::getpid())), pids.end());
    EXPECT_EQ(table.workingDirectory(child.pid()), work);
    EXPECT_EQ(table.executablePath(child.pid()), std::filesystem::canonical("/bin/sleep").string());
    EXPECT_FALSE(table.executablePath(0));
    EXPECT_FALSE(ProcessTable(folder / "no-proc").executablePath(child.pid()));
    EXPECT_TRUE(ProcessTable(folder / "no-proc").processIDs().empty());
}

TEST(ProcessTable, ADeletedExecutableAndFolderReadAsThePathsTheyHad) {
    testing::TemporaryFolder folder;
    const auto base = std::filesystem::canonical(folder.path());
    std::filesystem::create_directory(base / "gone");
    std::filesystem::copy_file(std::filesystem::canonical("/bin/sleep"), base / "my-sleep");
    const SleepingChild child((base / "my-sleep").string(), (base / "gone").string());
    std::filesystem::remove(base / "my-sleep");
    std::filesystem::remove(base / "gone");
    const ProcessTable table;
    EXPECT_EQ(table.executablePath(child.pid()), (base / "my-sleep").string());
    EXPECT_EQ(table.workingDirectory(child.pid()), (base / "gone").string());
}

// The application ids of a process from its flatpak record and its systemd unit.
TEST(ProcessTable, ApplicationIDsFromTheFlatpakRecordAndTheSystemdUnit) {
    using Strings = std::vector<std::string>;
    const std::string user = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/";
    EXPECT_EQ(ProcessTable::applicationIDsOf(
                  "[Application]\nname=org.mozilla.firefox\nruntime=x\n[Instance]\nname=no\n", ""),
              Strings{"org.mozilla.firefox"});
    EXPECT_EQ(ProcessTable::applicationIDsOf("", user + "app-org.gnome.Nautilus-3542.scope\n"),
              Strings{"org.gnome.Nautilus"});
    EXPECT_EQ(
        ProcessTable::applicationIDsOf(
            "", user + "app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify-2202.scope\n"),
        (Strings{"gnome-org.gnome.Evolution-alarm-notify", "org.gnome.Evolution-alarm-notify"}));
    EXPECT_EQ(ProcessTable::applicationIDsOf("", user + "app-org.kde.konsole@0a1b.service\n"),
              Strings{"org.kde.konsole"});
    EXPECT_EQ(ProcessTable::applicationIDsOf(
                  "", "12:pids:/user.slice\n1:name=systemd:/user.slice/app-kate-77.scope\n"),
              Strings{"kate"});
    EXPECT_TRUE(ProcessTable::applicationIDsOf("", user + "session.slice/dbus.service\n").empty());
    EXPECT_TRUE(ProcessTable::applicationIDsOf("no group\nname=x\n", "garbage").empty());
}

} // namespace
} // namespace orvane::platform
