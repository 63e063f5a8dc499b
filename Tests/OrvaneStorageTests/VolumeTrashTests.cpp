// The user's trash folders on a real loop-mounted volume: which of them the safety checks
// admit as the user's to empty, and how the executor treats their contents, which lie on
// another volume than the quarantine.

#include "OrvaneStorage/Quarantine/TrashCompanion.hpp"
#include "OrvaneStorage/Safety/VolumeTrash.hpp"
#include "QuarantineTestSupport.hpp"
#include "Support/TestVolume.hpp"
#include "Support/VolumeTrashes.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::QuarantineFixture;
using testing::TestVolume;
namespace VolumeTrashes = testing::VolumeTrashes;

// The user running the tests, against whom ownership is judged. The names of the trash folders are
// built from this number too: with uid 1000 they are .Trash-1000 and .Trash/1000.
const uid_t me = ::getuid();
// Differs from the running user whoever that is: 4242 normally, 4343 when the tests themselves run
// as 4242.
const uid_t someoneElse = me == 4242 ? 4343 : 4242;

// Gives each test a freshly made ext4 volume of its own, so folders left by one test cannot be
// found by another.
class VolumeTrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        volume = TestVolume::make(TestVolume::Kind::ext4, why);
        // Skipping in SetUp also keeps the test body from running, which is why the tests and
        // helpers dereference the volume without checking it.
        if (!volume) {
            GTEST_SKIP() << why;
        }
    }

    std::string at(const std::string& relative) const { return *volume / relative; }

    void makeTrash(const std::string& relative, uid_t uid) const {
        VolumeTrashes::make(at(relative), uid);
    }

    // The mode is the caller's choice because the sticky bit, the leading 1 in 01777, is what
    // decides whether the shared folder counts.
    void makeSharedTrash(mode_t mode) const {
        VolumeTrashes::makeShared(volume->mountPoint(), mode);
    }

    // The trash folders of `uid` that the volume's own checks find on this volume.
    std::vector<std::string> foundHere(uid_t uid) const {
        std::vector<std::string> found;
        // The lookup is by user and not by volume, so trash on the machine's other volumes may
        // come back too; the filter keeps the result independent of where the test runs.
        for (const VolumeTrash& trash : VolumeTrash::ofUser(uid)) {
            if (trash.mountPoint() == volume->mountPoint()) {
                found.push_back(trash.folder());
            }
        }
        return found;
    }

    std::unique_ptr<TestVolume> volume;
};

// Each case is checked twice, by the search for trash folders and by the executor's validator, and
// the two must agree.
TEST_F(VolumeTrashTest, OnlyTheUsersOwnCheckedTrashFoldersAreAdmitted) {
    QuarantineFixture fixture;
    struct Case {
        const char* name;
        std::function<void()> make;
        // The trash folder made, relative to the volume, and whether the checks admit it.
        std::string made;
        bool admitted;
    };
    const std::string own = ".Trash-" + std::to_string(me);
    const std::string mine = ".Trash/" + std::to_string(me);
    const std::string others = ".Trash-" + std::to_string(someoneElse);
    // The last case has to stay last: its folder is still on the volume after the loop, where the
    // final check expects it to be found for the other user.
    const Case cases[] = {
        {"the user's own folder", [&] { makeTrash(own, me); }, own, true},
        {"the user's folder in the sticky shared one",
         [&] {
             makeSharedTrash(01777);
             makeTrash(mine, me);
         },
         mine, true},
        {"a shared folder without the sticky bit",
         [&] {
             // Differs from the admitted case above in the sticky bit alone. Without that bit,
             // anyone who can write to the shared folder could rename or remove another user's
             // folder in it.
             makeSharedTrash(0777);
             makeTrash(mine, me);
         },
         mine, false},
        {"a shared folder that is a link to a sticky one",
         [&] {
             // The link's target is right in every other respect, sticky and holding a folder
             // owned by the user, so only the link can be the reason for refusal. The mode is set
             // separately because creation is subject to the umask and does not set the sticky
             // bit.
             std::filesystem::create_directory(at("elsewhere"));
             ::chmod(at("elsewhere").c_str(), 01777);
             makeTrash("elsewhere/" + std::to_string(me), me);
             std::filesystem::create_directory_symlink(at("elsewhere"), at(".Trash"));
         },
         mine, false},
        {"the user's own folder as a link",
         [&] {
             // The target belongs to the user, so ownership cannot explain the refusal.
             makeTrash("kept", me);
             std::filesystem::create_directory_symlink(at("kept"), at(own));
         },
         own, false},
        {"the user's own name, owned by someone else", [&] { makeTrash(own, someoneElse); }, own,
         false},
        {"the user's number in the shared folder, owned by someone else",
         [&] {
             makeSharedTrash(01777);
             makeTrash(mine, someoneElse);
         },
         mine, false},
        {"another user's folder", [&] { makeTrash(others, someoneElse); }, others, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the volume so that a folder of the previous case cannot decide this one. A link
        // is removed itself; its target is not followed.
        for (const auto& entry : std::filesystem::directory_iterator(volume->mountPoint())) {
            std::filesystem::remove_all(entry.path());
        }
        c.make();
        const std::string trash = at(c.made);
        EXPECT_EQ(foundHere(me),
                  c.admitted ? std::vector<std::string>{trash} : std::vector<std::string>{});

        // What the executor's last check says of the folder's contents.
        for (const std::string& path : {trash + "/files", trash + "/info"}) {
            const auto verdict = fixture.validator->validate(QuarantineFixture::target(path));
            if (!c.admitted) {
                // Stops the test on a wrong verdict, since reading the refusal on the next line
                // would otherwise throw.
                ASSERT_TRUE(std::holds_alternative<Refusal>(verdict)) << path;
                EXPECT_EQ(std::get<Refusal>(verdict).code, RefusalCode::outsideAllowedRoots);
                continue;
            }
            // The streamed message is evaluated only when the assertion fails, so the refusal is
            // not read from an accepted verdict.
            ASSERT_TRUE(std::holds_alternative<ValidatedTarget>(verdict))
                << path << ": " << std::get<Refusal>(verdict).message;
            EXPECT_EQ(std::get<ValidatedTarget>(verdict).classification.title, "Trash");
            EXPECT_EQ(std::get<ValidatedTarget>(verdict).classification.category,
                      DataCategory::trash);
        }
    }
    // The other user finds their own folder; nothing else on the volume is anyone's trash.
    EXPECT_EQ(foundHere(someoneElse),
              std::vector<std::string>{at(".Trash-" + std::to_string(someoneElse))});
}

TEST_F(VolumeTrashTest, NothingElseOnTheVolumeIsAdmitted) {
    QuarantineFixture fixture;
    const std::string own = ".Trash-" + std::to_string(me);
    // A valid trash is present, so the refusals below cannot come from the volume having none.
    makeTrash(own, me);
    std::filesystem::create_directories(at("Documents"));
    std::ofstream(at("Documents/report.odt")) << "mine";
    std::filesystem::create_directories(at("projects/.Trash-" + std::to_string(me) + "/files"));
    // The trash folder itself is refused although its files and info folders are admitted, and a
    // folder with the right name counts only at the top of the volume.
    for (const std::string& path : {at(own), at("Documents/report.odt"), at("Documents"),
                                    at("projects/.Trash-" + std::to_string(me) + "/files")}) {
        const auto verdict = fixture.validator->validate(QuarantineFixture::target(path));
        ASSERT_TRUE(std::holds_alternative<Refusal>(verdict)) << path;
        EXPECT_EQ(std::get<Refusal>(verdict).code, RefusalCode::outsideAllowedRoots) << path;
    }
}

// The quarantine keeps what it holds on its own volume, so a volume's trash is never moved
// there: the dry run says so, the move refuses it untouched, and only a deletion confirmed
// for exactly it empties it, records included.
TEST_F(VolumeTrashTest, ItsContentsAreEmptiedInPlaceOnlyWhenThatIsConfirmed) {
    QuarantineFixture fixture;
    const std::string trash = at(".Trash-" + std::to_string(me));
    makeTrash(".Trash-" + std::to_string(me), me);
    const ActionTarget files = QuarantineFixture::target(trash + "/files");

    const auto dry = fixture.executor->dryRun({files});
    ASSERT_EQ(dry.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<DryRunActions::NeedsIrreversibleDelete>(dry[0].action));

    // The move is confirmed for this very target, so the refusal is owed to the volume boundary
    // and not to a missing confirmation.
    const CleanupBatchResult batch =
        fixture.executor->quarantine({files}, fixture.confirm({files}));
    const auto* refused = std::get_if<CleanupOutcomes::Refused>(&batch.results.at(0).outcome);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->refusal.code, RefusalCode::crossVolume);
    EXPECT_TRUE(std::filesystem::exists(trash + "/files/holiday.mov"));
    EXPECT_TRUE(fixture.executor->items({QuarantineState::committed}).empty());

    const auto companion = TrashCompanion::of(files);
    ASSERT_TRUE(companion.has_value());
    EXPECT_EQ(companion->path, trash + "/info");
    // Each folder gets its own authorization, with a scope built from that target; the one for
    // files is not reused for info.
    for (const ActionTarget& target : {files, *companion}) {
        const CleanupItemResult result = fixture.executor->deletePermanently(
            target, UserAuthorization(CleanupExecutor::scopeForPermanentDelete(target), false,
                                      fixture.clockNow));
        EXPECT_EQ(result.outcome, CleanupOutcome(CleanupOutcomes::Deleted{})) << target.path;
    }
    EXPECT_FALSE(std::filesystem::exists(trash + "/files"));
    EXPECT_FALSE(std::filesystem::exists(trash + "/info"));
    // Only the two folders inside go; the trash folder itself remains.
    EXPECT_TRUE(std::filesystem::is_directory(trash));
}

} // namespace
} // namespace orvane
