/*
 * Runs the attachment scan over real files in a temporary folder and checks how it groups them by
 * age, size and place. writeAged puts files on disk with times counted back from the fixed now,
 * storeAt wraps their root in a store, and AttachmentStores::scan gets the same now, so ages do
 * not depend on the machine's clock. The tests then compare the returned buckets in order. The
 * last two tests go further afield: one resolves the known stores from a home folder before
 * scanning one of them, the other takes a FileMember to JSON and back.
 */
#include "OrvaneStorage/Attachments/AttachmentStores.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace orvane {
namespace {

using testing::TemporaryFolder;

constexpr double day = 86400;
constexpr std::int64_t kib = 1024;
constexpr std::int64_t mib = 1024 * 1024;
// Whole seconds, so the cast to time_t in writeAged drops nothing and a file's modification time
// compares equal to an exact Date.
const Date now(1'700'000'000);

// A file of `bytes` real (not sparse) bytes modified `ageSeconds` before `now`.
std::string writeAged(const std::string& path, std::int64_t bytes, double ageSeconds) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The unnamed stream closes at the end of this statement. The bytes must be out before the
    // times are set, because a later write would move the modification time to the present.
    std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(bytes), 'x');
    // A negative age gives a time in the future: -10 days becomes now + 864000 seconds.
    const auto when = static_cast<time_t>(now.secondsSince1970 - ageSeconds);
    // The first entry is the access time and the second the modification time, which is the one
    // the tests read back.
    const timeval times[2] = {{when, 0}, {when, 0}};
    ::lutimes(path.c_str(), times);
    return path;
}

AttachmentStore storeAt(std::vector<std::string> roots,
                        std::optional<std::string> requiredComponent = std::nullopt) {
    return AttachmentStore{"test",           "Test attachments",           "Test",
                           std::move(roots), std::move(requiredComponent), "test files"};
}

// Keeps the order of the buckets, so comparing labels also checks that the oldest group comes
// first.
std::vector<std::string> labels(const std::vector<AttachmentBucket>& buckets) {
    std::vector<std::string> result;
    for (const auto& bucket : buckets) {
        result.push_back(bucket.label);
    }
    return result;
}

TEST(AttachmentStoresTest, SortsFilesIntoAgeGroupsAtTheirBoundaries) {
    const TemporaryFolder folder;
    const std::string root = folder / "store";
    // Exactly 365 days already counts as older than a year, so the boundary belongs to the older
    // group.
    writeAged(root + "/a/year.jpeg", 6 * mib, 365 * day);
    // One hour short of the boundary is about 364.96 days. The file stays in the younger group,
    // and its age is reported as 364 because days are rounded down.
    writeAged(root + "/a/almost-year.mp4", 6 * mib, 365 * day - 3600);
    // Lies in a hidden folder and is still expected as the second member of the oldest bucket, so
    // the walk must enter hidden folders.
    writeAged(root + "/b/.hidden/old.jpeg", 6 * mib, 400 * day);
    writeAged(root + "/c/month.pdf", 6 * mib, 30 * day);
    // A file dated after now is counted among the recent ones with an age of 0 days, not a
    // negative one.
    writeAged(root + "/future.mov", 6 * mib, -10 * day);

    const auto buckets = AttachmentStores::scan(storeAt({root}), now, 100);
    ASSERT_EQ(labels(buckets),
              (std::vector<std::string>{"older than 1 year", "6 to 12 months old",
                                        "1 to 6 months old", "from the last 30 days"}));
    EXPECT_EQ(buckets[0].members.size(), 2U);
    EXPECT_EQ(buckets[0].newestDays, 365);
    EXPECT_EQ(buckets[0].oldestDays, 400);
    EXPECT_EQ(buckets[0].mix, "jpeg 100%");
    EXPECT_EQ(buckets[1].newestDays, 364);
    EXPECT_EQ(buckets[3].newestDays, 0);
    EXPECT_EQ(buckets[3].members.at(0).path, root + "/future.mov");

    struct stat status {};
    // The expected numbers come from the file system itself, since the space a file takes up can
    // differ from its length.
    ASSERT_EQ(::lstat((root + "/c/month.pdf").c_str(), &status), 0);
    const FileMember& member = buckets[2].members.at(0);
    // st_blocks counts units of 512 bytes whatever the block size of the file system is. The size
    // of a member is therefore its allocated space.
    EXPECT_EQ(member.size, static_cast<std::int64_t>(status.st_blocks) * 512);
    EXPECT_EQ(member.inode, status.st_ino);
    EXPECT_EQ(member.dev, static_cast<std::int64_t>(status.st_dev));
    EXPECT_EQ(member.modified, Date(static_cast<double>(status.st_mtim.tv_sec)));
    EXPECT_EQ(buckets[2].bytes, member.size);
}

TEST(AttachmentStoresTest, SmallRecentFilesAndSmallGroupsMakeNoBucket) {
    const TemporaryFolder folder;
    const std::string root = folder / "store";
    // A 900 KiB video of last week belongs nowhere; six of them still make nothing.
    for (int i = 0; i < 8; ++i) {
        // Eight files of 900 KiB make 7200 KiB, well past 5 MiB (5120 KiB). The empty result thus
        // comes from each file being small and recent, not from a small total.
        writeAged(root + "/recent" + std::to_string(i) + ".mp4", 900 * kib, 7 * day);
    }
    EXPECT_TRUE(AttachmentStores::scan(storeAt({root}), now, 100).empty());
    // The same video 40 days old joins "1 to 6 months old", with others past 5 MiB.
    for (int i = 0; i < 6; ++i) {
        // Six times 900 KiB is 5400 KiB, just past 5120 KiB; five files would stay below it.
        writeAged(root + "/older" + std::to_string(i) + ".mp4", 900 * kib, 40 * day);
    }
    const auto buckets = AttachmentStores::scan(storeAt({root}), now, 100);
    ASSERT_EQ(labels(buckets), std::vector<std::string>{"1 to 6 months old"});
    // The eight recent files are still in the same root and must not be counted here.
    EXPECT_EQ(buckets[0].members.size(), 6U);

    // A store whose only group holds 4 MiB yields nothing.
    const std::string small = folder / "small";
    // At 500 days this file is old enough for a group, so its size alone keeps the bucket away.
    writeAged(small + "/a.jpg", 4 * mib, 500 * day);
    EXPECT_TRUE(AttachmentStores::scan(storeAt({small}), now, 100).empty());
    // With maxFiles 0 nothing is considered.
    EXPECT_TRUE(AttachmentStores::scan(storeAt({root}), now, 0).empty());
    // Missing roots are passed over.
    EXPECT_TRUE(AttachmentStores::scan(storeAt({folder / "missing"}), now, 100).empty());
}

TEST(AttachmentStoresTest, RequiredComponentIsAFolderOnTheWayNamedExactly) {
    const TemporaryFolder folder;
    const std::string mail = folder / "Mail";
    writeAged(mail + "/V10/account/INBOX.mbox/Attachments/12/2/report.pdf", 6 * mib, 400 * day);
    // Here the matching name is that of the file itself. Only folders above a file count, so it is
    // left out, as is the lower-case folder below.
    writeAged(mail + "/V10/account/Attachments", 6 * mib, 400 * day);
    writeAged(mail + "/V10/other/attachments/lower.pdf", 6 * mib, 400 * day);
    const auto buckets = AttachmentStores::scan(storeAt({mail}, "Attachments"), now, 100);
    ASSERT_EQ(buckets.size(), 1U);
    ASSERT_EQ(buckets[0].members.size(), 1U);
    EXPECT_EQ(buckets[0].members[0].path,
              mail + "/V10/account/INBOX.mbox/Attachments/12/2/report.pdf");
}

TEST(AttachmentStoresTest, HardLinksAreTwoMembersAndLinksAreNotFollowed) {
    const TemporaryFolder folder;
    const std::string root = folder / "store";
    const std::string original = writeAged(root + "/one.mov", 3 * mib, 200 * day);
    // Both names share one inode but count separately. That is also what makes the bucket appear:
    // 3 MiB once would stay under 5 MiB, while twice makes 6 MiB.
    std::filesystem::create_hard_link(original, root + "/two.mov");
    // Reaching this file through either link would add a third member and break the byte total.
    const std::string outside = writeAged(folder / "outside/big.mov", 20 * mib, 200 * day);
    std::filesystem::create_symlink(outside, root + "/link.mov");
    std::filesystem::create_directory_symlink(folder / "outside", root + "/linked-folder");

    const auto buckets = AttachmentStores::scan(storeAt({root}), now, 100);
    ASSERT_EQ(buckets.size(), 1U);
    EXPECT_EQ(buckets[0].members.size(), 2U);
    EXPECT_EQ(buckets[0].bytes, 2 * buckets[0].members[0].size);
}

TEST(AttachmentStoresTest, KnownStoresResolveTheirFoldersHere) {
    const TemporaryFolder folder;
    const std::string home = folder.string();
    // The lookup answers nothing for any name, so the folders follow from the temporary home
    // alone.
    const platform::PlaceMap places(home, [](std::string_view) { return std::nullopt; });
    folder.makeFolder("Library/Group Containers/6N38VWS5BX.ru.keepcoder.Telegram");
    folder.makeFolder("Library/Group Containers/other.Telegram");
    // Account folders are recognised by names made up of digits. 12345 is kept, data and 12a are
    // dropped, and digits of another script count as well.
    folder.makeFolder(".local/share/ViberPC/12345");
    folder.makeFolder(".local/share/ViberPC/data");
    folder.makeFolder(".local/share/ViberPC/12a");
    folder.makeFolder(".config/ViberPC/\xD9\xA3\xD9\xA4"); // Arabic-Indic digits

    // The checks below pick stores by position, so a store added in the middle shifts every index
    // after it.
    const auto stores = AttachmentStore::all(places);
    std::vector<std::string> ids;
    for (const auto& store : stores) {
        ids.push_back(store.id);
    }
    EXPECT_EQ(ids,
              (std::vector<std::string>{"messages", "mail", "mail-downloads", "viber", "whatsapp",
                                        "telegram", "signal", "geary", "telegram-desktop"}));
    EXPECT_EQ(stores[1].requiredComponent, "Attachments");
    // Mail's folder is where the desktop's mail programs keep their stores here.
    EXPECT_EQ(stores[1].roots.front(), home + "/.local/share/evolution");
    // The first root is expected although the test never creates it: fixed folders are listed
    // whether or not they exist, and the scan passes over missing ones.
    EXPECT_EQ(stores[3].roots,
              (std::vector<std::string>{home + "/Documents/ViberDownloads",
                                        home + "/.local/share/ViberPC/12345",
                                        home + "/.config/ViberPC/\xD9\xA3\xD9\xA4"}));
    EXPECT_EQ(stores[5].roots,
              std::vector<std::string>{
                  home + "/Library/Group Containers/6N38VWS5BX.ru.keepcoder.Telegram"});
    EXPECT_EQ(stores[5].requiredComponent, "media");
    EXPECT_EQ(stores[6].roots,
              (std::vector<std::string>{home + "/.local/share/Signal/attachments.noindex",
                                        home + "/.config/Signal/attachments.noindex"}));

    // Signal's attachments here are found and bucketed.
    writeAged(home + "/.config/Signal/attachments.noindex/ab/photo", 6 * mib, 800 * day);
    const auto buckets = AttachmentStores::scan(stores[6], now, 10);
    ASSERT_EQ(buckets.size(), 1U);
    // The file is called photo, without a dot, so the mix needs a wording of its own for it.
    EXPECT_EQ(buckets[0].mix, "no extension 100%");
    EXPECT_EQ(buckets[0].store.title, "Signal attachments");
}

TEST(AttachmentStoresTest, FileMemberJSONHasExactlyItsFiveKeys) {
    const FileMember member{"/home/a/x.jpg", 4096, Date(1'600'000'000), 2049, 77};
    const JSONValue json = toJSON(member);
    ASSERT_NE(json.as<JSONValue::Object>(), nullptr);
    EXPECT_EQ(json.as<JSONValue::Object>()->size(), 5U);
    EXPECT_EQ(fromJSON(json, std::type_identity<FileMember>{}), member);
    // The reader is not told which date form was written and must accept both.
    EXPECT_EQ(fromJSON(toJSON(member, DateForm::iso8601), std::type_identity<FileMember>{}),
              member);
    JSONValue::Object missing = *json.as<JSONValue::Object>();
    // A missing key has to throw; filling in a default would yield a member with a wrong identity.
    missing.erase("inode");
    EXPECT_ANY_THROW(fromJSON(JSONValue(missing), std::type_identity<FileMember>{}));
}

} // namespace
} // namespace orvane
