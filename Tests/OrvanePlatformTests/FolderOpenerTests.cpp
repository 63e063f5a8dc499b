#include "Platform/FolderOpener.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestBus.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

// A desktop of the test's own: its data and configuration folders, a folder to open, and a
// program that writes what it was opened with to `opened`.
class FolderOpenerTest : public ::testing::Test {
protected:
    FolderOpenerTest() {
        for (const char* name : {"data/applications", "system-data", "config", "system-config",
                                 "Pictures/Trip 2026"}) {
            std::filesystem::create_directories(desktop.path() / name);
        }
        const auto program = desktop.path() / "opener";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened() << ".part'\nmv '"
                               << opened() << ".part' '" << opened() << "'\n";
        ::chmod(program.c_str(), 0755);
    }

    std::string opened() const { return desktop / "opened"; }
    std::string folder() const { return desktop / "Pictures/Trip 2026"; }

    // An application whose desktop entry says it opens folders, chosen as the desktop's
    // application for them.
    void registerFolderApplication() const {
        std::ofstream(desktop.path() / "data/applications/files.desktop")
            << "[Desktop Entry]\nType=Application\nName=Files\nExec=" << (desktop / "opener")
            << " %u\nMimeType=inode/directory;\n";
        std::ofstream(desktop.path() / "config/mimeapps.list")
            << "[Default Applications]\ninode/directory=files.desktop\n";
    }

    // Runs the opener in a child process with this desktop and its own session bus (never
    // the user's, which a bus address left unset can still reach): GLib reads where the
    // associations live once per process.
    bool openInChild() const {
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("XDG_DATA_HOME", (desktop / "data").c_str(), 1);
            ::setenv("XDG_DATA_DIRS", (desktop / "system-data").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (desktop / "config").c_str(), 1);
            ::setenv("XDG_CONFIG_DIRS", (desktop / "system-config").c_str(), 1);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
            ::_exit(openFolderWithAssociatedApplication(folder()) ? 0 : 1);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // What the opener was given, once it has run.
    std::string waitForOpened() const {
        for (int round = 0; round < 500 && !std::filesystem::exists(opened()); ++round) {
            std::this_thread::sleep_for(20ms);
        }
        std::ifstream written(opened());
        return {std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
    }

    orvane::testing::TemporaryFolder desktop;
    orvane::testing::TemporaryFolder busFolder;
    orvane::testing::TestBus bus{busFolder.path()};
};

TEST_F(FolderOpenerTest, WithoutAnApplicationForFoldersNothingStarts) {
    ASSERT_TRUE(bus.listening());
    EXPECT_FALSE(openInChild());
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(std::filesystem::exists(opened()));
}

TEST_F(FolderOpenerTest, TheApplicationForFoldersGetsTheFolder) {
    ASSERT_TRUE(bus.listening());
    registerFolderApplication();
    ASSERT_TRUE(openInChild());
    // GIO hands a local folder over as its path.
    EXPECT_EQ(waitForOpened(), folder());
}

} // namespace
} // namespace orvane::platform
