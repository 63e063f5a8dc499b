// The tool and the trash folders on real loop-mounted volumes: what the user discarded there
// is offered as "Trash", one row per trash folder, and nothing else on a volume; a volume's
// trash is emptied in place only on its own word, since the quarantine cannot hold it, and
// goes to the quarantine and comes back where the quarantine shares its volume.

#include "KestrinSession.hpp"
#include "Support/TestVolume.hpp"
#include "Support/VolumeTrashes.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

const std::string discarded = "Already discarded by you; emptying it cannot be undone.";

std::string text(const JSONValue& item, const char* key) {
    const auto* said = item[key] ? item[key]->stringValue() : nullptr;
    return said != nullptr ? *said : std::string();
}

// A volume mounted beside the session (each run of the tool gets an empty /tmp of its own).
std::unique_ptr<TestVolume> volumeAt(const fs::path& mountAt, std::string& why) {
    fs::create_directories(mountAt);
    return TestVolume::make(TestVolume::Kind::ext4,
                            TestVolume::Options{.mountOptions = {}, .mountAt = mountAt.string()},
                            why);
}

// What `cleanup list --all` offers after a scan of the home, by path as listed.
std::map<std::string, JSONValue> offered(const KestrinSession& session) {
    const auto scanned = session.run({"scan", "home"});
    EXPECT_EQ(scanned.status, 0) << scanned.out << scanned.err;
    const auto listed = session.run({"cleanup", "list", "--all", "--no-duplicates"});
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
    std::map<std::string, JSONValue> items;
    if (const auto* list =
            listed.json()["items"] ? listed.json()["items"]->arrayValue() : nullptr) {
        for (const auto& item : *list) {
            items.emplace(text(item, "path"), item);
        }
    }
    return items;
}

const uid_t me = ::getuid();
const uid_t someoneElse = me == 4242 ? 4343 : 4242;

// Two volumes beside a home on another: a stick with the user's own trash folder and another
// user's, and a disk whose shared trash lacks the sticky bit and whose own-named trash is a
// link, neither of which may be emptied.
class VolumeTrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto shared = session.whyTemporaryFoldersAreShared()) {
            GTEST_SKIP() << *shared;
        }
        std::string why;
        stick = volumeAt(session.root().path() / "stick", why);
        disk = stick ? volumeAt(session.root().path() / "disk", why) : nullptr;
        if (!stick || !disk) {
            GTEST_SKIP() << why;
        }
        VolumeTrashes::make(*stick / VolumeTrashes::ownName(me), me);
        VolumeTrashes::make(*stick / VolumeTrashes::ownName(someoneElse), someoneElse);
        VolumeTrashes::makeShared(disk->mountPoint(), 0777);
        VolumeTrashes::make(*disk / (".Trash/" + std::to_string(me)), me);
        VolumeTrashes::make(*disk / "kept", me);
        fs::create_directory_symlink(*disk / "kept", *disk / VolumeTrashes::ownName(me));
        session.writeFile(session.home() + "/notes.txt", "notes");
    }

    std::string ownFiles() const { return *stick / (VolumeTrashes::ownName(me) + "/files"); }

    KestrinSession session;
    std::unique_ptr<TestVolume> stick;
    std::unique_ptr<TestVolume> disk;
};

TEST_F(VolumeTrashTest, OnlyTheUsersOwnTrashOnAVolumeIsOffered) {
    const auto items = offered(session);
    ASSERT_TRUE(items.contains(ownFiles())) << "no row for " << ownFiles();
    const JSONValue& row = items.at(ownFiles());
    EXPECT_EQ(text(row, "title"), "Trash");
    EXPECT_EQ(text(row, "category"), "trash");
    EXPECT_EQ(text(row, "risk"), "low");
    EXPECT_EQ(text(row, "consequence"), discarded);
    EXPECT_EQ(text(row, "guard"),
              "On another volume than Kestrin's quarantine: it cannot be moved there to be put "
              "back, only emptied for good, so it is never pre-selected.");
    EXPECT_NE(text(row, "tier"), "recommended");
    // Its size is what it holds on that volume.
    EXPECT_GE(*row["bytes"]->numberValue(), double(VolumeTrashes::discardedBytes));
    EXPECT_LT(*row["bytes"]->numberValue(), double(VolumeTrashes::discardedBytes) + 65536);

    // Nothing else on either volume is offered.
    for (const auto& [path, item] : items) {
        for (const TestVolume* volume : {stick.get(), disk.get()}) {
            if (path != ownFiles()) {
                EXPECT_FALSE(PathUtil::isSameOrInside(path, volume->mountPoint())) << path;
            }
        }
    }
}

TEST_F(VolumeTrashTest, AVolumesTrashIsEmptiedInPlaceOnlyOnItsOwnWord) {
    const std::string info = *stick / (VolumeTrashes::ownName(me) + "/info");
    const auto refused = session.run({"remove", ownFiles(), "--confirm"});
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    const auto* problems = refused.json()["problems"]->arrayValue();
    ASSERT_NE(problems, nullptr);
    ASSERT_EQ(problems->size(), 1U) << refused.out;
    EXPECT_EQ(text(problems->front(), "why"),
              "On a different volume than the quarantine. It cannot be quarantined; permanent "
              "deletion needs a separate confirmation.");
    EXPECT_EQ(text(problems->front(), "run"),
              "kestrin remove '" + ownFiles() + "' --confirm --delete-permanently");
    EXPECT_TRUE(fs::exists(ownFiles() + "/holiday.mov"));

    const auto emptied = session.run({"remove", ownFiles(), "--confirm", "--delete-permanently"});
    ASSERT_EQ(emptied.status, 0) << emptied.out << emptied.err;
    std::vector<std::string> deleted;
    for (const auto& entry : *emptied.json()["deleted_permanently"]->arrayValue()) {
        deleted.push_back(text(entry, "path"));
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{ownFiles(), info})) << emptied.out;
    EXPECT_FALSE(fs::exists(ownFiles()));
    EXPECT_FALSE(fs::exists(info));
    EXPECT_TRUE(fs::is_directory(*stick / VolumeTrashes::ownName(me)));
    // Another user's trash beside it is untouched.
    EXPECT_TRUE(fs::exists(*stick / (VolumeTrashes::ownName(someoneElse) + "/files/holiday.mov")));
}

TEST_F(VolumeTrashTest, NoOtherFolderOfAVolumeIsEmptied) {
    for (const std::string& path :
         {*disk / (".Trash/" + std::to_string(me) + "/files"),
          *disk / (VolumeTrashes::ownName(me) + "/files"),
          *stick / (VolumeTrashes::ownName(someoneElse) + "/files"), *disk / "kept/files"}) {
        SCOPED_TRACE(path);
        const auto result = session.run({"remove", path, "--confirm", "--delete-permanently"});
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        const auto* problems = result.json()["problems"]->arrayValue();
        ASSERT_NE(problems, nullptr);
        ASSERT_EQ(problems->size(), 1U) << result.out;
        EXPECT_EQ(text(problems->front(), "why"),
                  "Outside the folders Kestrin is allowed to change.");
        EXPECT_TRUE(fs::exists(path + "/holiday.mov"));
    }
}

// A home on the volume itself, as on a separate home partition: the quarantine shares the
// volume with the trash at its top, so emptying that trash moves it there, records included,
// and both come back.
TEST(VolumeTrashOnTheQuarantinesVolume, GoesToTheQuarantineAndComesBack) {
    KestrinSession outer;
    if (const auto shared = outer.whyTemporaryFoldersAreShared()) {
        GTEST_SKIP() << *shared;
    }
    std::string why;
    const auto volume = volumeAt(outer.root().path() / "home-volume", why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    const KestrinSession session(volume->mountPoint());
    const std::string trash = *volume / VolumeTrashes::ownName(me);
    VolumeTrashes::make(trash, me);

    const auto items = offered(session);
    ASSERT_TRUE(items.contains(trash + "/files"));
    EXPECT_EQ(text(items.at(trash + "/files"), "title"), "Trash");
    EXPECT_EQ(text(items.at(trash + "/files"), "guard"), "");

    const auto moved = session.run({"remove", trash + "/files", "--confirm"});
    ASSERT_EQ(moved.status, 0) << moved.out << moved.err;
    std::vector<std::string> paths;
    for (const auto& entry : *moved.json()["moved_to_quarantine"]->arrayValue()) {
        paths.push_back(text(entry, "path"));
    }
    EXPECT_EQ(paths, (std::vector<std::string>{trash + "/files", trash + "/info"})) << moved.out;
    EXPECT_EQ(text(moved.json()["moved_to_quarantine"]->arrayValue()->front(), "consequence"),
              discarded);
    EXPECT_FALSE(fs::exists(trash + "/files"));

    const auto listed = session.run({"quarantine", "list"});
    std::vector<std::string> restore = {"quarantine", "restore"};
    for (const auto& held : *listed.json()["items"]->arrayValue()) {
        EXPECT_EQ(text(held, "title"), "Trash") << held.serialized();
        restore.push_back(std::to_string(static_cast<std::int64_t>(*held["id"]->numberValue())));
    }
    ASSERT_EQ(restore.size(), 4U) << listed.out;
    const auto restored = session.run(restore);
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(fs::file_size(trash + "/files/holiday.mov"), VolumeTrashes::discardedBytes);
    EXPECT_TRUE(fs::exists(trash + "/info/holiday.mov.trashinfo"));
}

} // namespace
} // namespace orvane::testing
