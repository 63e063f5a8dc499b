#include "OrvaneCore/Application/InstanceSocket.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope, and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedVariable() { set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(InstanceSocket, WithoutAPrivateRuntimeFolderTheSocketLiesInAFolderOfTheUsersOwn) {
    const testing::TemporaryFolder folder;
    const fs::path open = folder.path() / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    const ScopedVariable temporary("TMPDIR", folder.string());
    const fs::path fallback =
        folder.path() / ("kestrin-app-" + std::to_string(::geteuid())) / "kestrin-app.socket";
    const struct {
        const char* name;
        std::optional<std::string> runtime;
        fs::path expected;
    } cases[] = {
        {"no runtime folder", std::nullopt, fallback},
        {"a runtime folder others can enter", open.string(), fallback},
        {"a relative runtime folder", "run", fallback},
        {"the private runtime folder", folder.string(), folder.path() / "kestrin-app.socket"},
    };
    for (const auto& testCase : cases) {
        const ScopedVariable runtime("XDG_RUNTIME_DIR", testCase.runtime);
        EXPECT_EQ(InstanceSocket::path(), testCase.expected) << testCase.name;
    }
}

TEST(InstanceSocket, OnlyAPrivateFolderOfTheUsersOwnIsListenedIn) {
    const testing::TemporaryFolder folder;
    const auto socketIn = [&](const char* name) { return folder.path() / name / "s.socket"; };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool accepted;
    } cases[] = {
        {"missing, and made", [](const fs::path&) {}, true},
        {"private already",
         [](const fs::path& at) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::owner_all);
         },
         true},
        {"open to others",
         [](const fs::path& at) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::all);
         },
         false},
        {"a link to a private folder",
         [&](const fs::path& at) {
             fs::create_directory(folder.path() / "target");
             fs::permissions(folder.path() / "target", fs::perms::owner_all);
             fs::create_directory_symlink(folder.path() / "target", at);
         },
         false},
        {"a plain file", [](const fs::path& at) { std::ofstream(at) << "x"; }, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const fs::path socket = socketIn(testCase.name);
        testCase.make(socket.parent_path());
        if (testCase.accepted) {
            EXPECT_NO_THROW(InstanceSocket::preparePrivateFolder(socket));
            EXPECT_EQ(fs::status(socket.parent_path()).permissions(), fs::perms::owner_all);
        } else {
            EXPECT_THROW(InstanceSocket::preparePrivateFolder(socket), InstanceSocketError);
        }
    }
    // Another user's folder, made before this user's first start: only root can make one.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        const fs::path socket = socketIn("another user's");
        fs::create_directory(socket.parent_path());
        fs::permissions(socket.parent_path(), fs::perms::owner_all);
        ASSERT_EQ(::chown(socket.parent_path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_THROW(InstanceSocket::preparePrivateFolder(socket), InstanceSocketError);
    }
}

// Another user can plant anything at the predictable name in the shared temporary folder;
// the application then listens in a private folder of an unpredictable name, and later starts
// find that one.
TEST(InstanceSocket, APlantedFallbackFolderIsPassedByForAPrivateOneLaterStartsFind) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        {"a folder open to all",
         [](const fs::path& at) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::all);
         }},
        {"a plain file", [](const fs::path& at) { std::ofstream(at) << "x"; }},
        {"a link", [](const fs::path& at) { fs::create_directory_symlink("/", at); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const testing::TemporaryFolder folder;
        const ScopedVariable temporary("TMPDIR", folder.string());
        const ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
        const ScopedVariable data("XDG_DATA_HOME", (folder.path() / "data").string());
        const fs::path planted = folder.path() / ("kestrin-app-" + std::to_string(::geteuid()));
        testCase.plant(planted);

        const fs::path listening = InstanceSocket::preparePrivateFolder(InstanceSocket::path());
        EXPECT_EQ(listening.parent_path().parent_path(), folder.path());
        EXPECT_TRUE(listening.parent_path().filename().string().starts_with(
            planted.filename().string() + "-"));
        const auto status = fs::symlink_status(listening.parent_path());
        EXPECT_EQ(status.type(), fs::file_type::directory);
        EXPECT_EQ(status.permissions(), fs::perms::owner_all);
        EXPECT_EQ(InstanceSocket::path(), listening);
        EXPECT_EQ(InstanceSocket::preparePrivateFolder(InstanceSocket::path()), listening);
        EXPECT_TRUE(fs::exists(fs::symlink_status(planted)));
    }
}

} // namespace
} // namespace orvane
