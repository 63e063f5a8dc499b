#include "Platform/HomeFolder.hpp"
#include "Support/HomeVariable.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace orvane::platform {
namespace {

TEST(HomeFolder, IsHomeWhereSetElseTheUsersOwn) {
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const std::string own = entry->pw_dir;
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

} // namespace
} // namespace orvane::platform
