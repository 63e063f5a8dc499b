#include "Platform/ProcessReader.hpp"
#include "Platform/ProcessStartTime.hpp"
#include "Platform/SharedBootTime.hpp"
#include "Support/TemporaryFolder.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace orvane::platform {
namespace {

// Points the shared boot-time record at a private folder for the scope of one test.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            previous_ = old;
        }
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (previous_) {
            ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

private:
    std::optional<std::string> previous_;
};

std::string bootID() {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    file >> id;
    return id;
}

TEST(ProcessReader, TheLiveTableAgreesWithIdentitiesAfterAClockStep) {
    testing::TemporaryFolder folder;
    RuntimeFolder runtime(folder.path());
    const auto fresh = bootTimeSeconds();
    ASSERT_TRUE(fresh);
    // A record made before the clock was stepped back by an hour: the kernel's "btime" has
    // moved since, the boot's start times must not.
    const std::uint64_t recorded = *fresh + 3600;
    std::ofstream(folder.path() / "kestrin-boot-time") << bootID() << " " << recorded << "\n";
    ASSERT_EQ(sharedBootTimeSeconds(), recorded);

    ProcessReader reader;
    EXPECT_EQ(reader.bootTimeSeconds(), recorded);
    const auto own = reader.read(::getpid());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->startTime, processStartTime(::getpid()));
    EXPECT_EQ(own->startTime, stableProcessStartTime(::getpid()));
    EXPECT_EQ(processStartTime(::getpid()), processStartTime(::getpid(), recorded));
    EXPECT_NE(processStartTime(::getpid()), processStartTime(::getpid(), *fresh));
}

TEST(ProcessReader, AFixtureTreeKeepsItsOwnBootTime) {
    testing::TemporaryFolder folder;
    std::ofstream(folder.path() / "stat") << "cpu  1 2 3 4\nbtime 1000\n";
    std::filesystem::create_directory(folder.path() / "42");
    // Started 250 ticks after boot.
    std::ofstream(folder.path() / "42" / "stat")
        << "42 (my job) S 1 42 42 0 -1 0 0 0 0 0 5 6 0 0 20 0 1 0 250 1000 10\n";
    std::ofstream(folder.path() / "42" / "status") << "Tgid:\t42\nUid:\t501\t501\t501\t501\n";
    ProcessReader reader(folder.path());
    EXPECT_EQ(reader.bootTimeSeconds(), 1000U);
    const auto record = reader.read(42);
    ASSERT_TRUE(record);
    const auto rate = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    EXPECT_EQ(record->startTime, startTimeMicroseconds(1000, 250, rate));
    EXPECT_EQ(record->command, "my job");
}

// A process of the system's own service units, as cgroup v2 and v1 list it, and the user's
// session, its manager and its applications, which are not.
TEST(ProcessReader, ControlGroupsTellTheSystemsOwnUnits) {
    const struct {
        const char* text;
        bool system;
    } cases[] = {
        {"0::/system.slice/ssh.service\n", true},
        {"0::/system.slice\n", true},
        {"0::/init.scope\n", true},
        {"12:pids:/system.slice/cron.service\n1:name=systemd:/system.slice/cron.service\n", true},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", false},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-org.gnome.Terminal.slice/vte-spawn-1.scope\n",
         false},
        {"0::/user.slice/user-1000.slice/user@1000.service/system.slice/x.service\n", false},
        {"0::/\n", false},
        {"", false},
        {"no colons here\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSystemControlGroup(c.text), c.system) << c.text;
    }

    testing::TemporaryFolder folder;
    std::ofstream(folder.path() / "stat") << "btime 1000\n";
    std::filesystem::create_directory(folder.path() / "42");
    std::ofstream(folder.path() / "42" / "cgroup") << "0::/system.slice/ssh.service\n";
    ProcessReader reader(folder.path());
    EXPECT_EQ(reader.controlGroups(42), "0::/system.slice/ssh.service\n");
    EXPECT_EQ(reader.controlGroups(43), std::nullopt);
}

// The desktop's own services run in the user's manager's session.slice; the applications, a
// login's shell and the system's units do not, nor does a slice of that name elsewhere.
TEST(ProcessReader, ControlGroupsTellTheDesktopSessionsOwnUnits) {
    const struct {
        const char* text;
        std::optional<std::string> unit;
    } cases[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/session.slice/"
         "org.gnome.Shell@wayland.service\n",
         "org.gnome.Shell@wayland.service"},
        {"0::/user.slice/user-1000.slice/user@1000.service/session.slice/"
         "org.gnome.SettingsDaemon.Power.service/sub\n",
         "org.gnome.SettingsDaemon.Power.service"},
        {"0::/user.slice/user-1000.slice/user@1000.service/session.slice\n", "session.slice"},
        {"12:pids:/user.slice\n1:name=systemd:/user.slice/user-1000.slice/user@1000.service/"
         "session.slice/pipewire.service\n",
         "pipewire.service"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-firefox\\x2desr-4242.scope\n",
         std::nullopt},
        {"0::/user.slice/user-1000.slice/user@1000.service/background.slice/x.service\n",
         std::nullopt},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
        {"0::/system.slice/session.slice/x.service\n", std::nullopt},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/session.slice/x\n",
         std::nullopt},
        {"0::/system.slice/ssh.service\n", std::nullopt},
        {"0::/\n", std::nullopt},
        {"", std::nullopt},
        {"no colons here\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktopSessionUnit(c.text), c.unit) << c.text;
    }
}

// Wake-ups are the voluntary context switches of every thread, each read from its own
// status, since the process's status counts only its first thread; a flatpak's record lies in
// the process's own root.
TEST(ProcessReader, WakeUpsAddUpEveryThreadAndTheSandboxRecordIsRead) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> switches;
    } cases[] = {
        {"Name:\tx\nvoluntary_ctxt_switches:\t812\nnonvoluntary_ctxt_switches:\t3\n", 812},
        {"voluntary_ctxt_switches:\t0\n", 0},
        {"nonvoluntary_ctxt_switches:\t3\n", std::nullopt},
        {"voluntary_ctxt_switches:\t-4\n", std::nullopt},
        {"voluntary_ctxt_switches:\t99999999999999999999999\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(voluntaryContextSwitchesFromStatus(c.text), c.switches) << c.text;
    }

    testing::TemporaryFolder folder;
    std::ofstream(folder.path() / "stat") << "btime 1000\n";
    const auto process = folder.path() / "42";
    std::filesystem::create_directories(process / "root");
    std::ofstream(process / "stat")
        << "42 (player) S 1 42 42 0 -1 0 0 0 0 0 5 6 0 0 20 0 1 0 250 1000 10\n";
    std::ofstream(process / "status") << "Tgid:\t42\nUid:\t501\t501\t501\t501\n"
                                      << "voluntary_ctxt_switches:\t10\n";
    for (const auto& [thread, switches] : {std::pair{"42", 10}, {"43", 250}, {"44", 7}}) {
        std::filesystem::create_directories(process / "task" / thread);
        std::ofstream(process / "task" / thread / "status")
            << "Pid:\t" << thread << "\nvoluntary_ctxt_switches:\t" << switches << "\n";
    }
    // A thread whose status is gone (it ended while the folder was read) adds nothing.
    std::filesystem::create_directories(process / "task" / "45");
    std::ofstream(process / "root" / ".flatpak-info") << "[Application]\nname=org.example.Player\n";

    ProcessReader reader(folder.path());
    const auto counted = reader.read(42, ProcessReader::Detail::withCounters);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->wakeups, 267U);
    EXPECT_EQ(reader.read(42)->wakeups, std::nullopt) << "only read with the counters";
    EXPECT_EQ(reader.flatpakInfo(42), "[Application]\nname=org.example.Player\n");
    EXPECT_EQ(reader.flatpakInfo(43), std::nullopt);

    // The live table: this thread sleeps once, and wakes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ProcessReader live;
    const auto own = live.read(::getpid(), ProcessReader::Detail::withCounters);
    ASSERT_TRUE(own);
    EXPECT_GT(own->wakeups.value_or(0), 0U);
    EXPECT_EQ(live.flatpakInfo(::getpid()), std::nullopt) << "not in a sandbox";
}

} // namespace
} // namespace orvane::platform
