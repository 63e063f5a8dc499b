/*
 * Exercises SecretStore in three settings: in memory, with no Secret Service to reach, and against
 * a real keyring daemon on a private D-Bus bus. The last two run their checks in a forked child
 * through inChild, since they change the environment and may open bus connections. A child cannot
 * report failures to the parent's test framework, so CHILD_CHECK turns each one into an exit
 * status that the parent compares with 0. The keyring test first starts the bus, then the daemon,
 * and only then the child.
 */
#include "OrvaneAI/Cloud/SecretStore.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestBusConfiguration.hpp"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

TEST(SecretStoreTests, InMemoryStoreKeepsOneValuePerAccount) {
    const auto store = SecretStore::inMemory();
    EXPECT_EQ(store.service(), "in-memory");
    EXPECT_EQ(store.get("never"), std::nullopt);
    // Removing an account that was never stored counts as success.
    EXPECT_TRUE(store.remove("never"));
    store.set("first", "a");
    store.set("second", "a");
    // The second set replaced the first value, so an account holds one value at a time.
    EXPECT_EQ(store.get("a"), "second");
    const SecretStore copy = store;
    EXPECT_EQ(copy.get("a"), "second");
    // A further call to inMemory starts out empty and sees nothing of the store above.
    EXPECT_EQ(SecretStore::inMemory().get("a"), std::nullopt);
}

TEST(SecretStoreTests, InMemoryDeleteAllEmptiesAndCounts) {
    const auto store = SecretStore::inMemory();
    EXPECT_EQ(store.deleteAll(), 0);
    store.set("1", "a");
    store.set("2", "b");
    // The result counts the accounts removed, here "a" and "b", so a repeated call gives 0.
    EXPECT_EQ(store.deleteAll(), 2);
    EXPECT_EQ(store.get("a"), std::nullopt);
    EXPECT_EQ(store.deleteAll(), 0);
}

// Runs `body` in a forked child, whose environment and D-Bus connections stay its own (GLib
// ends a process whose session bus goes away). Returns the child's exit status.
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // This status remains if the body throws, which keeps an exception apart from the codes
        // the checks return.
        int status = 99;
        try {
            status = body();
        } catch (const std::exception& error) {
            std::cerr << "child failed: " << error.what() << "\n";
        }
        // The _exit that follows runs no destructors or exit handlers, so the child's copies of
        // the parent's objects, such as the temporary folder and the daemon handles, clean up
        // nothing the parent still uses.
        std::cerr.flush();
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives 128 plus the signal number, for example 134 for SIGABRT (6),
    // so a crash cannot pass for the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each failed check gives its own exit status.
#define CHILD_CHECK(condition, code)                                                               \
    if (!(condition)) {                                                                            \
        std::cerr << "check failed: " #condition "\n";                                             \
        return code;                                                                               \
    }

TEST(SecretStoreTests, WithoutASecretServiceItFailsClosed) {
    const int status = inChild([] {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrin-test-bus", 1);
        ::unsetenv("DISPLAY");
        // The store is made after the environment is changed, so that it finds the address of a
        // bus that does not exist.
        const SecretStore store("Kestrin.test");
        try {
            store.set("secret", "account");
            std::cerr << "set succeeded without a Secret Service\n";
            return 1;
        } catch (const SecretStore::SecretStoreError& error) {
            // Writing must report the missing service as an error, while the reads and deletions
            // below answer as an empty store would.
            CHILD_CHECK(error.status() == SecretStore::unavailableStatus, 2);
        }
        CHILD_CHECK(store.get("account") == std::nullopt, 3);
        CHILD_CHECK(store.deleteAll() == 0, 4);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

constexpr const char* dbusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* keyringDaemon = "/usr/bin/gnome-keyring-daemon";

TEST(SecretStoreTests, SecretServiceBackendUnderAPrivateSession) {
    if (::access(dbusDaemon, X_OK) != 0 || ::access(keyringDaemon, X_OK) != 0) {
        GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
    }
    testing::TemporaryFolder folder;
    folder.makeFolder("home");
    folder.makeFolder("run");
    // XDG_RUNTIME_DIR is meant to be open to its owner alone, so the folder gets mode 0700.
    std::filesystem::permissions(folder.path() / "run", std::filesystem::perms::owner_all);
    // A bus of our own with no activatable services, so only the daemon started here answers.
    const std::string socket = folder / "bus";
    testing::writeTestBusConfiguration(folder.path(), "unix:path=" + socket);
    // The unnamed stream closes at the end of this statement, so the password is written out
    // before the file is opened for reading below.
    std::ofstream(folder / "password") << "test-password";

    // The daemons belong to this process, which never connects to their bus; the checks run in
    // a child that does.
    const std::string address = "unix:path=" + socket;
    // Home, data and runtime folders all lie in the temporary folder, which keeps this keyring
    // apart from the user's own. The child further down puts the same list into its environment,
    // so it finds the same bus.
    const std::vector<std::string> environment{
        "HOME=" + folder.string() + "/home", "XDG_RUNTIME_DIR=" + folder.string() + "/run",
        "XDG_DATA_HOME=" + folder.string() + "/home/.local/share",
        "DBUS_SESSION_BUS_ADDRESS=" + address, "PATH=/usr/bin:/bin"};
    platform::LaunchOptions quiet;
    quiet.environment = environment;
    quiet.standardOutput = platform::Redirection::nullDevice();
    quiet.standardError = platform::Redirection::nullDevice();
    // Declared after the folder and before the keyring: destruction runs in reverse, so the
    // keyring handle goes first, then the bus, then the folder with the socket.
    platform::ChildProcess bus(
        dbusDaemon, {"--config-file=" + folder.string() + "/bus.conf", "--nofork"}, quiet);
    // Waits for the socket file for up to 500 times 10 ms, about five seconds.
    for (int attempt = 0; attempt < 500 && !std::filesystem::exists(socket); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::exists(socket)) {
        GTEST_SKIP() << "dbus-daemon did not start a bus here";
    }
    // The descriptor must stay open until the keyring daemon has been launched with it as standard
    // input; the parent closes its own copy afterwards.
    const int password = ::open((folder / "password").c_str(), O_RDONLY | O_CLOEXEC);
    platform::LaunchOptions unlocked = quiet;
    unlocked.standardInput = platform::Redirection::fileDescriptor(password);
    platform::ChildProcess keyring(keyringDaemon,
                                   {"--unlock", "--foreground", "--components=secrets"}, unlocked);
    ::close(password);

    const int status = inChild([&] {
        // putenv keeps the pointer instead of copying the text. The strings live in the enclosing
        // test's frame, which the child holds until it exits, so they last long enough.
        for (const auto& entry : environment) {
            ::putenv(const_cast<char*>(entry.c_str()));
        }
        const SecretStore store("Kestrin.test");
        // The keyring daemon claims its bus name once it has unlocked the login keyring.
        bool stored = false;
        // Until the service answers, set throws and is tried again every 10 ms, for about five
        // seconds of waiting at most.
        for (int attempt = 0; attempt < 500 && !stored; ++attempt) {
            try {
                store.set("first", "api.example.com");
                stored = true;
            } catch (const SecretStore::SecretStoreError&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!stored) {
            std::cerr << "no Secret Service came up; skipping the checks\n";
            // This status is no check's code; the parent turns it into a skipped test instead of a
            // failure.
            return 77;
        }
        store.set("second", "api.example.com");
        CHILD_CHECK(store.get("api.example.com") == "second", 11);
        CHILD_CHECK(store.get("never.example.com") == std::nullopt, 12);
        // The service name is part of the key: the same account under another service is not
        // found.
        CHILD_CHECK(SecretStore("Kestrin.other").get("api.example.com") == std::nullopt, 13);
        store.set("third", "other.example.com");
        SecretStore("Kestrin.other").set("kept", "api.example.com");
        CHILD_CHECK(store.remove("never.example.com"), 14);
        // Two accounts are counted: api.example.com, whose second set replaced the first, and
        // other.example.com. The entry of the other service is neither counted nor removed, as the
        // check for "kept" confirms.
        CHILD_CHECK(store.deleteAll() == 2, 15);
        CHILD_CHECK(store.get("api.example.com") == std::nullopt, 16);
        CHILD_CHECK(SecretStore("Kestrin.other").get("api.example.com") == "kept", 17);
        CHILD_CHECK(store.deleteAll() == 0, 18);
        // Nothing of the key reached a file outside the keyring's own encrypted store.
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(folder.path() / "home")) {
            if (entry.is_regular_file()) {
                std::ifstream file(entry.path(), std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(file)), {});
                CHILD_CHECK(bytes.find("second") == std::string::npos, 19);
            }
        }
        return 0;
    });
    if (status == 77) {
        GTEST_SKIP() << "the keyring daemon did not start a Secret Service here";
    }
    EXPECT_EQ(status, 0);
}

} // namespace
} // namespace orvane
