#include "OrvaneApp/Views/Disk/UnreadableNotice.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

const std::string home = "/home/ada";

TEST(UnreadableNotice, NoneWithoutUnreadableFolders) {
    EXPECT_FALSE(unreadableNotice(0, {}, home, false).has_value());
}

TEST(UnreadableNotice, EachReasonHasItsWords) {
    const struct {
        UnreadableReason reason;
        const char* words;
    } cases[] = {
        {UnreadableReason::anotherUser, "belongs to another user, who keeps it private"},
        {UnreadableReason::onlyRoot, "readable only by root"},
        {UnreadableReason::ownerLockedOut, "yours, but its permissions let no one read it"},
        {UnreadableReason::notByPermissions,
         "closed by an access list or security policy, not by its permissions"},
        {UnreadableReason::gone, "no longer there"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(unreadableReasonText(each.reason), each.words);
    }
}

TEST(UnreadableNotice, NamesTheFoldersAndWhyAndOffersTheHelperOutsideTheHome) {
    const UnreadableFolder shared{"/home/ada/Shared/box", UnreadableReason::anotherUser};
    const UnreadableFolder locked{"/home/ada/Locked", UnreadableReason::ownerLockedOut};
    const UnreadableFolder spool{"/var/spool/cron", UnreadableReason::onlyRoot};
    const struct {
        std::int64_t count;
        std::vector<UnreadableFolder> named;
        bool helperInstalled;
        UnreadableNoticeText expected;
    } cases[] = {
        {1,
         {locked},
         false,
         {"1 folder could not be read",
          "~/Locked: yours, but its permissions let no one read it.\n"
          "Its size is not included, so the totals are lower bounds.",
          std::nullopt}},
        {4,
         {shared, locked},
         true,
         {"4 folders could not be read",
          "~/Shared/box: belongs to another user, who keeps it private.\n"
          "~/Locked: yours, but its permissions let no one read it.\n"
          "And 2 more.\n"
          "Their sizes are not included, so the totals are lower bounds.",
          std::nullopt}},
        {2,
         {shared, spool},
         false,
         {"2 folders could not be read",
          "~/Shared/box: belongs to another user, who keeps it private.\n"
          "/var/spool/cron: readable only by root.\n"
          "Their sizes are not included, so the totals are lower bounds. The system helper "
          "measures the System Data areas outside the home folders as root.",
          "Install the system helper"}},
        {1,
         {spool},
         true,
         {"1 folder could not be read",
          "/var/spool/cron: readable only by root.\n"
          "Its size is not included, so the totals are lower bounds. The system helper "
          "measures the System Data areas outside the home folders as root.",
          "Measure them with the system helper"}},
        // Only counted: the index could not name them.
        {3,
         {},
         false,
         {"3 folders could not be read",
          "Their sizes are not included, so the totals are lower bounds.", std::nullopt}},
    };
    for (const auto& each : cases) {
        const auto notice = unreadableNotice(each.count, each.named, home, each.helperInstalled);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->title, each.expected.title);
        EXPECT_EQ(notice->message, each.expected.message);
        EXPECT_EQ(notice->actionTitle, each.expected.actionTitle);
    }
}

} // namespace
} // namespace orvane
