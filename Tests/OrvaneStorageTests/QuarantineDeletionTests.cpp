/*
 * Tests deletion in place, which bypasses the quarantine and needs a confirmation made for the one
 * item. The executor renames the item to a hidden working name in the same folder and removes it
 * under that name, so a removal that breaks off leaves its remains there for `recoverInterrupted`
 * to report. The tests follow this path through the outcome, the folder on disk and the audit
 * trail. Some reopen the fixture with replaced system calls or a fixed UUID, which has to happen
 * before the call under test.
 */
#include "QuarantineTestSupport.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using platform::SystemFiles::entryExists;
using testing::QuarantineFixture;

class PermanentDeletionTest : public ::testing::Test {
protected:
    QuarantineFixture fixture;

    // Confirms exactly this target at the fixture's present time, so a refusal or failure in a
    // test that uses it comes from a later check than the confirmation.
    CleanupItemResult remove(const ActionTarget& target) {
        return fixture.executor->deletePermanently(
            target, UserAuthorization(CleanupExecutor::scopeForPermanentDelete(target), false,
                                      fixture.clockNow));
    }
};

TEST_F(PermanentDeletionTest, DeletesTheReviewedItemInPlace) {
    const std::string folder = fixture.makeFolder("misc/old-build");
    fixture.makeFile("misc/old-build/a/b.o");
    const CleanupItemResult result = remove(QuarantineFixture::target(folder));
    EXPECT_EQ(result.outcome, CleanupOutcome(CleanupOutcomes::Deleted{}));
    EXPECT_EQ(result.bytes, 4096);
    EXPECT_FALSE(entryExists(folder));
    // The parent folder has to be empty as well, which shows that no working name stayed behind
    // beside the deleted item.
    EXPECT_TRUE(std::filesystem::is_empty(fixture.path("misc")));
    EXPECT_TRUE(std::filesystem::is_empty(fixture.executor->pendingDeletions()));
    EXPECT_EQ(fixture.auditTrail("delete-permanent"),
              (std::vector<std::string>{"started|" + folder + "|Irreversible",
                                        "succeeded|" + folder + "|"}));
}

TEST_F(PermanentDeletionTest, RefusesWithoutItsOwnConfirmationOrWhenReplaced) {
    const std::string folder = fixture.makeFolder("misc/reviewed");
    const ActionTarget target = QuarantineFixture::target(folder);
    // Differs in the id alone. The scope is a digest over id and path, so this is enough to make
    // the confirmation one for another item.
    ActionTarget other = target;
    other.id = "another";
    CleanupItemResult result = fixture.executor->deletePermanently(
        target, UserAuthorization(CleanupExecutor::scopeForPermanentDelete(other), false,
                                  fixture.clockNow));
    EXPECT_EQ(result.outcome, CleanupOutcome(CleanupOutcomes::Refused{
                                  Refusal{RefusalCode::notAuthorized,
                                          "Permanent deletion was not confirmed for this item."}}));

    // Now a link where the reviewed folder was.
    std::filesystem::rename(folder, fixture.path("misc/reviewed.old"));
    // Id and path are unchanged and the confirmation still fits, so it is the check of the entry
    // itself that has to refuse. The folder behind the link must survive.
    std::filesystem::create_directory_symlink(fixture.path("misc/reviewed.old"), folder);
    result = remove(target);
    const auto* refused = std::get_if<CleanupOutcomes::Refused>(&result.outcome);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->refusal.code, RefusalCode::isSymlink);
    EXPECT_TRUE(entryExists(fixture.path("misc/reviewed.old")));
}

TEST_F(PermanentDeletionTest, NamesTheLeftoversOfAPartialRemoval) {
    const std::string folder = fixture.makeFolder("misc/partial");
    fixture.makeFile("misc/partial/stuck");
    CleanupExecutorOptions options;
    auto entries = std::make_shared<platform::EntryCalls>(platform::EntryCalls::real());
    // Kept aside before the member is replaced; the replacement passes the other names on to it.
    const auto realUnlink = entries->unlinkat;
    entries->unlinkat = [realUnlink](int dirFD, const char* name, int flags) {
        // Compares the text, as `name` is a plain pointer. Just this one file fails, so the folder
        // around it is left partly removed.
        if (std::string_view(name) == "stuck") {
            errno = EBUSY;
            return -1;
        }
        return realUnlink(dirFD, name, flags);
    };
    options.entries = entries;
    // Makes the working name predictable: its first eight characters, "ABCDEF12", follow the
    // prefix.
    options.uuid = [] { return std::string("ABCDEF12-3456"); };
    fixture.open(options);
    const CleanupItemResult result = remove(QuarantineFixture::target(folder));
    const std::string leftover = fixture.path("misc/.kestrin-removing-ABCDEF12");
    EXPECT_EQ(result.outcome, CleanupOutcome(CleanupOutcomes::Failed{
                                  "Partly removed; leftovers are in " + leftover +
                                  ": stuck: Device or resource busy"}));
    EXPECT_TRUE(entryExists(leftover + "/stuck"));
    // The working name of an occupied place is never taken over.
    const std::string second = fixture.makeFile("misc/second");
    // The fixed UUID yields the same working name in the same folder, which the leftovers still
    // occupy. The rename fails with "File exists" and the second item stays under its own name.
    const CleanupItemResult blocked = remove(QuarantineFixture::target(second));
    EXPECT_EQ(blocked.outcome, CleanupOutcome(CleanupOutcomes::Failed{"File exists"}));
    EXPECT_TRUE(entryExists(second));
    // The interrupted one is reported at the next start.
    EXPECT_EQ(fixture.executor->recoverInterrupted().unaccounted,
              std::vector<std::string>{leftover});
}

TEST_F(PermanentDeletionTest, NeverReplacesAnEntryThatHoldsTheWorkingName) {
    CleanupExecutorOptions options;
    options.uuid = [] { return std::string("11111111-2222"); };
    fixture.open(options);
    // Three bytes long, so that the size check below would notice if the item had replaced it.
    const std::string occupant = fixture.makeFile("misc/.kestrin-removing-11111111", 3);
    const std::string item = fixture.makeFile("misc/item");
    const CleanupItemResult result = remove(QuarantineFixture::target(item));
    EXPECT_EQ(result.outcome, CleanupOutcome(CleanupOutcomes::Failed{"File exists"}));
    EXPECT_TRUE(entryExists(item));
    EXPECT_EQ(std::filesystem::file_size(occupant), 3u);
    // The occupant has the form of a working name, but no deletion of the executor's put it there,
    // so it is not reported.
    EXPECT_TRUE(fixture.executor->recoverInterrupted().unaccounted.empty());
}

} // namespace
} // namespace orvane
