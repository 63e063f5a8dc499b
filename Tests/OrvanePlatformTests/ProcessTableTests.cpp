/*
 * Checks how running processes are found and described, and how application names are taken from
 * text about them. The first two tests start a real sleeping child and look it up in the live
 * table, with temporary folders supplying its program and working folder. The last test needs no
 * process, as it passes record and control group text straight to a static method.
 */
#include "Platform/ProcessTable.hpp"
#include "Support/SleepingChild.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

TEST(ProcessTable, FindsAChildByItsExecutableAndWorkingFolder) {
    testing::TemporaryFolder folder;
    // The kernel reports resolved paths, so a temporary folder reached through a link would not
    // compare equal unless it is resolved first.
    const auto work = std::filesystem::canonical(folder.path()).string();
    const testing::SleepingChild child("/bin/sleep", work);
    const ProcessTable table;
    const auto pids = table.processIDs();
    EXPECT_NE(std::find(pids.begin(), pids.end(), child.pid()), pids.end());
    EXPECT_NE(std::find(pids.begin(), pids.end(), static_cast<int>(::getpid())), pids.end());
    EXPECT_EQ(table.workingDirectory(child.pid()), work);
    EXPECT_EQ(table.executablePath(child.pid()), std::filesystem::canonical("/bin/sleep").string());
    EXPECT_FALSE(table.executablePath(0));
    // A table over a folder that does not exist gives no path and an empty list instead of
    // throwing.
    EXPECT_FALSE(ProcessTable(folder / "no-proc").executablePath(child.pid()));
    EXPECT_TRUE(ProcessTable(folder / "no-proc").processIDs().empty());
}

TEST(ProcessTable, ADeletedExecutableAndFolderReadAsThePathsTheyHad) {
    testing::TemporaryFolder folder;
    const auto base = std::filesystem::canonical(folder.path());
    std::filesystem::create_directory(base / "gone");
    // A copy is run, so that the test can delete the program without touching the system's own.
    std::filesystem::copy_file(std::filesystem::canonical("/bin/sleep"), base / "my-sleep");
    const testing::SleepingChild child((base / "my-sleep").string(), (base / "gone").string());
    // Removed only once the child has been started from them. Linux then adds " (deleted)" to both
    // link targets, which must not show in the paths returned.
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
    // Only the name in the [Application] group counts, not the one under [Instance].
    EXPECT_EQ(ProcessTable::applicationIDsOf(
                  "[Application]\nname=org.mozilla.firefox\nruntime=x\n[Instance]\nname=no\n", ""),
              Strings{"org.mozilla.firefox"});
    EXPECT_EQ(ProcessTable::applicationIDsOf("", user + "app-org.gnome.Nautilus-3542.scope\n"),
              Strings{"org.gnome.Nautilus"});
    // Plain hyphens separate the parts and \x2d stands for a hyphen inside one. The leading
    // "gnome" may be a launcher or part of the id, so both readings are returned, the longer
    // first.
    EXPECT_EQ(
        ProcessTable::applicationIDsOf(
            "", user + "app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify-2202.scope\n"),
        (Strings{"gnome-org.gnome.Evolution-alarm-notify", "org.gnome.Evolution-alarm-notify"}));
    EXPECT_EQ(ProcessTable::applicationIDsOf("", user + "app-org.kde.konsole@0a1b.service\n"),
              Strings{"org.kde.konsole"});
    EXPECT_EQ(ProcessTable::applicationIDsOf(
                  "", "12:pids:/user.slice\n1:name=systemd:/user.slice/app-kate-77.scope\n"),
              Strings{"kate"});
    EXPECT_EQ(ProcessTable::applicationIDsOf(
                  "", user + "snap.firefox.firefox-0c1ea7a2-6d5e-4a3f-9b0a-1f2e3d4c5b6a.scope\n"),
              Strings{"firefox"});
    // An empty snap name yields no id at all, not an empty string.
    EXPECT_TRUE(ProcessTable::applicationIDsOf("", user + "snap..x.scope\n").empty());
    EXPECT_TRUE(ProcessTable::applicationIDsOf("", user + "session.slice/dbus.service\n").empty());
    EXPECT_TRUE(ProcessTable::applicationIDsOf("no group\nname=x\n", "garbage").empty());
}

} // namespace
} // namespace orvane::platform
