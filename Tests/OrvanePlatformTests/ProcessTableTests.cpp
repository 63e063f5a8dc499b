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

} // namespace
} // namespace orvane::platform
