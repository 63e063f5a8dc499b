/*
 * Checks that test volumes left mounted by a process that has ended are unmounted and removed,
 * while those of living processes stay. Child processes mount real loop volumes in folders that
 * carry their process id, and one of them is killed before it can tidy up. Making a new volume, or
 * a direct sweep, then has to tell the two kinds apart by that id. The mounting test needs root
 * and is skipped without it; the parsing of folder names and escaped paths is checked without
 * mounting.
 */
#include "Support/LeftoverVolumes.hpp"
#include "Support/TestVolume.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::TestVolume;
namespace LeftoverVolumes = testing::LeftoverVolumes;

// Fetches the mounts anew on each call, so the same point can be asked about before and after a
// sweep.
bool isMounted(const std::string& point) {
    const auto all = LeftoverVolumes::mounts();
    return std::any_of(all.begin(), all.end(),
                       [&](const LeftoverVolumes::Mount& mount) { return mount.point == point; });
}

// A process of its own that mounts a volume in a volume folder named after itself, as a test
// process does, and then is killed (SIGKILL) or keeps running; the folder's mount point.
class MountingChild {
public:
    pid_t pid = -1;
    std::string mountPoint;

    explicit MountingChild(bool killed) {
        // The shell's own id, $$, goes into the folder name, and exec lets sleep take over that
        // same id, so the name keeps pointing at a living process. The steps are joined by &&, so
        // the mount point is printed only once the mount has succeeded; an empty mountPoint
        // therefore means that it failed.
        const std::string script =
            "dir=\"$1/kestrin-volume-$$-child\" && mkdir -p \"$dir/mnt\" && "
            "truncate -s 64M \"$dir/volume.img\" && mkfs.ext4 -q -F \"$dir/volume.img\" && "
            "mount -o loop \"$dir/volume.img\" \"$dir/mnt\" && echo \"$dir/mnt\" && " +
            std::string(killed ? "kill -9 $$" : "exec sleep 600");
        const std::string temporary = std::filesystem::temp_directory_path().string();
        int output[2];
        if (::pipe(output) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(output[1], 1);
            ::close(output[0]);
            ::close(output[1]);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), "sh", temporary.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(output[1]);
        char byte;
        // Reads up to the line end and not to the end of the output, because a running child holds
        // its output open for as long as sleep lasts. If the script fails before its echo, the
        // closed pipe ends the loop.
        while (::read(output[0], &byte, 1) == 1 && byte != '\n') {
            mountPoint += byte;
        }
        ::close(output[0]);
        if (killed) {
            // Waiting removes the zombie; until then the id would still count as that of an
            // existing process.
            int status = 0;
            ::waitpid(pid, &status, 0);
            reaped = true;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        }
    }
    // A copy would signal and wait for the same process a second time.
    MountingChild(const MountingChild&) = delete;
    MountingChild& operator=(const MountingChild&) = delete;
    // What it left mounted is swept by the next volume made.
    ~MountingChild() { kill(); }

    void kill() {
        // The id must be positive, as kill with -1 signals every process it may reach. Once
        // reaped, the id may belong to another process, so a second call does nothing.
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            reaped = true;
        }
    }

private:
    bool reaped = false;
};

TEST(LeftoverVolumes, OnlyAVolumeOfAProcessThatEndedIsUnmountedAndRemoved) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a test volume needs root";
    }
    MountingChild killed(true);
    if (killed.mountPoint.empty()) {
        GTEST_SKIP() << "cannot loop-mount an ext4 test volume here";
    }
    ASSERT_TRUE(isMounted(killed.mountPoint)) << "no volume was left mounted";
    MountingChild running(false);
    ASSERT_TRUE(isMounted(running.mountPoint));

    // Every volume made sweeps first.
    std::string why;
    const auto own = TestVolume::make(TestVolume::Kind::ext4, why);
    ASSERT_TRUE(own) << why;
    EXPECT_FALSE(isMounted(killed.mountPoint));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(killed.mountPoint).parent_path()));
    EXPECT_TRUE(isMounted(running.mountPoint)) << "a running process's volume stays";
    EXPECT_TRUE(isMounted(own->mountPoint()));

    // With its owner gone, the volume that survived the first sweep now has to go, while this
    // process's own volume stays.
    running.kill();
    LeftoverVolumes::sweep();
    EXPECT_FALSE(isMounted(running.mountPoint));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(running.mountPoint).parent_path()));
    EXPECT_TRUE(isMounted(own->mountPoint()));
}

TEST(LeftoverVolumes, AFolderTellsTheProcessThatMadeIt) {
    EXPECT_EQ(LeftoverVolumes::ownerOfFolder(LeftoverVolumes::folderPrefix(4321) + "aB3xYz"), 4321);
    // In turn: no id at all, an empty id, letters within the id, nothing after the id, and another
    // prefix.
    for (const char* name : {"kestrin-volume-", "kestrin-volume--x", "kestrin-volume-12x-a",
                             "kestrin-volume-12", "kestrin-test-12-abcdef"}) {
        EXPECT_FALSE(LeftoverVolumes::ownerOfFolder(name)) << name;
    }
    EXPECT_EQ(LeftoverVolumes::ownerOfPath("/tmp/kestrin-volume-77-abcdef/mnt/x"), 77);
    // The escapes are octal: 040 is 32, a space, and 134 is 64 + 24 + 4 = 92, a backslash.
    EXPECT_EQ(LeftoverVolumes::unescaped("/tmp/a\\040b\\134c"), "/tmp/a b\\c");
}

} // namespace
} // namespace orvane
