#include "OrvaneStorage/Safety/AccountOwnership.hpp"
#include "Support/ForkedChild.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// Two persons' accounts that are none of the test's: ownership by a bare user id needs no
// account. bob owns the items; carol is the viewer who is not root.
constexpr std::uint32_t bob = 4321;
constexpr std::uint32_t carol = 4322;

// Debian's range, whatever the machine's login definitions say.
constexpr platform::PersonUIDRange debian{1000, 60000};

// A tree of several owners: bob's project (and a folder root made inside it), a service
// account's cache, nobody's folder, and one of carol's.
class AccountOwnershipTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "giving folders to other accounts needs root";
        }
        const struct passwd* found = ::getpwnam("nobody");
        ASSERT_NE(found, nullptr);
        nobody = found->pw_uid;
        for (const char* file : {"bob/app/node_modules/index.js", "bob/app/build/root-made.o",
                                 "service/cache/entry", "nobody/cache/entry", "carol/cache/entry",
                                 "root/cache/entry"}) {
            fs::create_directories((folder.path() / file).parent_path());
            std::ofstream(folder.path() / file) << "x";
        }
        give("bob", bob);
        ASSERT_EQ(::lchown(at("bob/app/build").c_str(), 0, 0), 0);
        ASSERT_EQ(::lchown(at("bob/app/build/root-made.o").c_str(), 0, 0), 0);
        give("service", 6); // a service account's, as man's cache is
        give("nobody", nobody);
        give("carol", carol);
    }

    void give(const std::string& relative, std::uint32_t uid) const {
        const fs::path top = folder.path() / relative;
        ASSERT_EQ(::lchown(top.c_str(), uid, uid), 0);
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            ASSERT_EQ(::lchown(entry.path().c_str(), uid, uid), 0);
        }
    }

    std::string at(const std::string& relative) const { return (folder.path() / relative).string(); }

    TemporaryFolder folder = TemporaryFolder::everyoneReaches();
    std::uint32_t nobody = 0;
};

TEST_F(AccountOwnershipTest, AnotherPersonsItemsAndWhatLiesInTheirFoldersAreTheirs) {
    struct Case {
        std::string path;
        bool forRoot;
        bool forNobody;
    };
    const std::vector<Case> cases = {
        {"bob/app/node_modules", true, true},
        {"bob/app/node_modules/index.js", true, true},
        // Made by root, but inside bob's folder: still bob's to decide.
        {"bob/app/build/root-made.o", true, true},
        {"bob", true, true},
        // The system's places are the administrator's, as before.
        {"service/cache", false, false},
        {"root/cache/entry", false, false},
        // carol's own are carol's to remove, and another person's for root.
        {"carol/cache", true, false},
        // nobody lies above the persons' range: a system account, not a person.
        {"nobody/cache/entry", false, false},
        {"gone/entirely", false, false},
    };
    AccountOwnership asRoot(0, debian);
    AccountOwnership asCarol(carol, debian);
    for (const auto& [relative, forRoot, forCarol] : cases) {
        // Twice, so that the folders kept from the first answer give the same one.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(asRoot.isAnotherAccounts(at(relative)), forRoot) << relative;
            EXPECT_EQ(asCarol.isAnotherAccounts(at(relative)), forCarol) << relative;
        }
    }
}

// Only the user ids inside the range, both ends included, are persons'.
TEST_F(AccountOwnershipTest, APersonsAccountIsOneInsideTheRange) {
    struct Case {
        std::uint32_t owner;
        platform::PersonUIDRange persons;
        bool another;
    };
    const std::vector<Case> cases = {
        {999, debian, false},
        {1000, debian, true},
        {60000, debian, true},
        {60001, debian, false},
        {65534, debian, false},
        // A system whose persons begin at 500 and end at 2000.
        {500, {500, 2000}, true},
        {1000, {500, 2000}, true},
        {2001, {500, 2000}, false},
    };
    for (const auto& [owner, persons, another] : cases) {
        const std::string item = at("edge-" + std::to_string(owner));
        std::ofstream(item) << "x";
        ASSERT_EQ(::lchown(item.c_str(), owner, owner), 0);
        EXPECT_EQ(AccountOwnership(0, persons).isAnotherAccounts(item), another)
            << owner << " in " << persons.first << "-" << persons.last;
        // The viewer's own is never another's.
        EXPECT_FALSE(AccountOwnership(owner, persons).isAnotherAccounts(item)) << owner;
    }
}

// Run as carol, whom bob's folder keeps out, the answers are the same.
TEST_F(AccountOwnershipTest, RunAsCarolBobsClosedFolderIsStillBobs) {
    fs::permissions(at("bob/app"), fs::perms::owner_all);
    const std::string hidden = at("bob/app/node_modules/index.js");
    const std::string own = at("carol/cache/entry");
    const std::string system = at("service/cache/entry");
    const std::uint32_t viewer = carol;
    testing::ForkedChild child([&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(viewer, viewer, viewer) != 0 ||
            ::setresuid(viewer, viewer, viewer) != 0) {
            ::_exit(2);
        }
        AccountOwnership owners(::getuid(), debian);
        ::_exit(owners.isAnotherAccounts(hidden) && !owners.isAnotherAccounts(own) &&
                        !owners.isAnotherAccounts(system)
                    ? 0
                    : 1);
    });
    EXPECT_TRUE(child.endedWell());
}

} // namespace
} // namespace orvane
