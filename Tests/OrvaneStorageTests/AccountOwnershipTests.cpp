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

// A person's account that is none of the test's: root's, nobody's or the one running it.
constexpr std::uint32_t bob = 4321;

// A tree of several owners: bob's project (and a folder root made inside it), a service
// account's cache, nobody's folder and one of the viewer's.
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
                                 "service/cache/entry", "nobody/cache/entry", "root/cache/entry"}) {
            fs::create_directories((folder.path() / file).parent_path());
            std::ofstream(folder.path() / file) << "x";
        }
        give("bob", bob);
        ASSERT_EQ(::lchown(at("bob/app/build").c_str(), 0, 0), 0);
        ASSERT_EQ(::lchown(at("bob/app/build/root-made.o").c_str(), 0, 0), 0);
        give("service", 6); // a service account's, as man's cache is
        give("nobody", nobody);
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
        // nobody's own are nobody's to remove, and another person's for root.
        {"nobody/cache", true, false},
        {"gone/entirely", false, false},
    };
    AccountOwnership asRoot(0);
    AccountOwnership asNobody(nobody);
    for (const auto& [relative, forRoot, forNobody] : cases) {
        // Twice, so that the folders kept from the first answer give the same one.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(asRoot.isAnotherAccounts(at(relative)), forRoot) << relative;
            EXPECT_EQ(asNobody.isAnotherAccounts(at(relative)), forNobody) << relative;
        }
    }
}

// Run as nobody, whom bob's folder keeps out, the answers are the same.
TEST_F(AccountOwnershipTest, RunAsNobodyBobsClosedFolderIsStillBobs) {
    fs::permissions(at("bob/app"), fs::perms::owner_all);
    const std::string hidden = at("bob/app/node_modules/index.js");
    const std::string own = at("nobody/cache/entry");
    const std::string system = at("service/cache/entry");
    const std::uint32_t viewer = nobody;
    testing::ForkedChild child([&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(viewer, viewer, viewer) != 0 ||
            ::setresuid(viewer, viewer, viewer) != 0) {
            ::_exit(2);
        }
        AccountOwnership owners(::getuid());
        ::_exit(owners.isAnotherAccounts(hidden) && !owners.isAnotherAccounts(own) &&
                        !owners.isAnotherAccounts(system)
                    ? 0
                    : 1);
    });
    EXPECT_TRUE(child.endedWell());
}

} // namespace
} // namespace orvane
