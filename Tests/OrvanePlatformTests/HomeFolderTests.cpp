#include "Platform/HomeFolder.hpp"
#include "Platform/HomeSpelling.hpp"
#include "Support/HomeVariable.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace orvane::platform {
namespace {

TEST(HomeFolder, IsHomeWhereSetElseTheUsersOwn) {
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const std::string own = resolvedPath(entry->pw_dir);
    struct Case {
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/srv/elsewhere", "/srv/elsewhere"},
        {nullptr, own},
        {"", own},
        {"relative/home", own},
    };
    for (const Case& c : cases) {
        const orvane::testing::HomeVariable scope(c.home);
        EXPECT_EQ(homeFolder(), c.expected) << (c.home ? c.home : "(unset)");
    }
}

// A home reached through a link, as "/home → var/home" gives it (Fedora Silverblue, or an
// administrator's link to a larger disk), made at test time.
class LinkedHome : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.path() / "var/home/ann/Downloads");
        std::filesystem::create_directory_symlink("var/home", folder.path() / "home");
        std::filesystem::create_directory_symlink("Downloads",
                                                  folder.path() / "var/home/ann/Elsewhere");
    }

    const orvane::testing::TemporaryFolder folder;
    const std::string real = resolvedPath(folder / "var/home/ann");
    const std::string linked = folder / "home/ann";
};

TEST_F(LinkedHome, IsResolvedThroughTheLinksOnTheWay) {
    for (const std::string& home : {linked, linked + "/"}) {
        const orvane::testing::HomeVariable scope(home.c_str());
        EXPECT_EQ(homeFolder(), real) << home;
        EXPECT_EQ(namedHomeFolder(), linked) << home;
        EXPECT_TRUE(isRunningUsersHome(real)) << home;
        EXPECT_TRUE(isRunningUsersHome(linked)) << home;
        EXPECT_FALSE(isRunningUsersHome(folder / "var/home/bob")) << home;
    }
    // A folder not made yet resolves as far as it exists.
    EXPECT_EQ(resolvedPath(linked + "/not/yet"), real + "/not/yet");
    EXPECT_EQ(resolvedPath(linked + "/Elsewhere"), real + "/Downloads");
}

// Only the way to the home is resolved: a link below it stays in the path, so a walk that
// never follows links still refuses it.
TEST_F(LinkedHome, PathsThroughTheLinkArePutInTheResolvedHome) {
    const orvane::testing::HomeVariable scope(linked.c_str());
    const HomeSpelling spelling(real);
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {linked + "/Downloads/f.txt", real + "/Downloads/f.txt"},
        {linked, real},
        {linked + "/Elsewhere/f.txt", real + "/Elsewhere/f.txt"},
        {real + "/Downloads/f.txt", real + "/Downloads/f.txt"},
        {linked + "ie/f.txt", linked + "ie/f.txt"},
        {folder / "home/bob/f.txt", folder / "home/bob/f.txt"},
        {"/etc/hosts", "/etc/hosts"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(spelling.resolved(path), expected) << path;
    }
    // Another home than the running user's has no second spelling.
    EXPECT_EQ(HomeSpelling(folder / "var/home/bob").resolved(linked + "/f"), linked + "/f");
    EXPECT_EQ(HomeSpelling(linked).resolved(linked + "/f"), linked + "/f");
}

TEST_F(LinkedHome, AHomeWithoutALinkHasOneSpelling) {
    const orvane::testing::HomeVariable scope(real.c_str());
    EXPECT_EQ(homeFolder(), real);
    EXPECT_EQ(HomeSpelling(real).resolved(linked + "/f"), linked + "/f");
}

} // namespace
} // namespace orvane::platform
