#include "OrvaneStorage/Scanner/UnreadableFolder.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr uid_t viewer = 1000;
constexpr gid_t viewerGroup = 1000;
constexpr uid_t otherUser = 65534;
constexpr gid_t otherGroup = 65534;

TEST(UnreadableFolderRule, DecidesFromOwnerAndModeAsTheKernelWould) {
    const struct {
        FolderPermissions folder;
        UnreadableReason expected;
    } cases[] = {
        {{otherUser, otherGroup, 0700}, UnreadableReason::anotherUser},
        // Others may read but not search: listing needs both.
        {{otherUser, otherGroup, 0704}, UnreadableReason::anotherUser},
        {{0, 0, 0700}, UnreadableReason::onlyRoot},
        {{0, 0, 0750}, UnreadableReason::onlyRoot},
        {{viewer, viewerGroup, 0000}, UnreadableReason::ownerLockedOut},
        // The owner's own bits decide for the owner, however open the others are.
        {{viewer, viewerGroup, 0077}, UnreadableReason::ownerLockedOut},
        // The group's bits decide for a member, even when the others' would let in.
        {{otherUser, viewerGroup, 0705}, UnreadableReason::anotherUser},
        {{0, viewerGroup, 0750}, UnreadableReason::notByPermissions},
        {{otherUser, otherGroup, 0755}, UnreadableReason::notByPermissions},
        {{viewer, viewerGroup, 0700}, UnreadableReason::notByPermissions},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(unreadableReason(each.folder, viewer, {viewerGroup}), each.expected)
            << "owner " << each.folder.owner << ", group " << each.folder.group << ", mode "
            << std::oct << each.folder.mode;
    }
}

TEST(UnreadableFolderRule, TheAdministratorsOverrideDoesNotCount) {
    // Root reads every folder, but a folder of another user's that keeps everyone else out is
    // still called that user's.
    EXPECT_EQ(unreadableReason({otherUser, otherGroup, 0700}, 0, {0}),
              UnreadableReason::anotherUser);
}

TEST(UnreadableFolderInspection, ReadsOwnerAndModeFromARealTree) {
    const testing::TemporaryFolder tree;
    tree.makeFolder("locked");
    ASSERT_EQ(::chmod((tree / "locked").c_str(), 0000), 0);
    tree.makeFolder("open");
    ASSERT_EQ(::chmod((tree / "open").c_str(), 0755), 0);
    const uid_t me = ::getuid();
    const std::vector<gid_t> groups{::getgid()};

    EXPECT_EQ(inspectUnreadableFolder(tree / "locked", me, groups),
              (UnreadableFolder{tree / "locked", UnreadableReason::ownerLockedOut}));
    EXPECT_EQ(inspectUnreadableFolder(tree / "open", me, groups),
              (UnreadableFolder{tree / "open", UnreadableReason::notByPermissions}));
    EXPECT_EQ(inspectUnreadableFolder(tree / "missing", me, groups),
              (UnreadableFolder{tree / "missing", UnreadableReason::gone}));
    // A viewer who is neither its owner nor in its group is kept out by the same mode.
    EXPECT_EQ(inspectUnreadableFolder(tree / "locked", me + 1, {}).reason,
              me == 0 ? UnreadableReason::onlyRoot : UnreadableReason::anotherUser);
    ASSERT_EQ(::chmod((tree / "locked").c_str(), 0700), 0);
}

TEST(UnreadableFolderInspection, AnotherUsersPrivateFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    const testing::TemporaryFolder tree;
    tree.makeFolder("theirs");
    ASSERT_EQ(::chown((tree / "theirs").c_str(), otherUser, otherGroup), 0);
    ASSERT_EQ(::chmod((tree / "theirs").c_str(), 0700), 0);
    EXPECT_EQ(inspectUnreadableFolder(tree / "theirs", ::getuid(), currentViewerGroups()),
              (UnreadableFolder{tree / "theirs", UnreadableReason::anotherUser}));
}

} // namespace
} // namespace orvane
