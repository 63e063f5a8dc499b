/*
 * Checks that the quarantine can be emptied on a volume with no free space. The fixture mounts a
 * small ext4 volume, puts the home and data folder on it and quarantines three files; a test then
 * calls fill() to use up the room and runs the tool. The deciding part is the file .space-reserve
 * in the data folder: with it emptying succeeds, without it the run reports a full disk and frees
 * nothing. Order matters, because the reserve must exist before the volume fills up.
 */
#include "KestrinSession.hpp"
#include "Support/TestVolume.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Three of these take 12 MiB of the 64 MiB volume, leaving room for the data folder and the
// filler.
constexpr std::size_t itemBytes = 4 * 1024 * 1024;

// A home and data folder on a small ext4 volume of their own, holding three quarantined files,
// which a test then fills up.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // Beside the session, not in /tmp: each run of the tool gets an empty /tmp of its own.
        const auto mountAt = session.root().path() / "volume";
        fs::create_directory(mountAt);
        std::string why;
        TestVolume::Options options;
        options.mountAt = mountAt.string();
        options.imageBytes = 64L * 1024 * 1024;
        // Where no volume can be made, the reason is in `why` and the tests are skipped, not
        // failed.
        volume = TestVolume::make(TestVolume::Kind::ext4, options, why);
        if (!volume) {
            GTEST_SKIP() << why;
        }
        home = *volume / "home";
        // Both variables have to point into the volume. If the data folder stayed outside, filling
        // the volume would not touch the quarantine.
        for (auto& entry : session.environment()) {
            if (entry.starts_with("HOME=")) {
                entry = "HOME=" + home;
            } else if (entry.starts_with("XDG_DATA_HOME=")) {
                entry = "XDG_DATA_HOME=" + (*volume / "data");
            }
        }
        dataFolder = *volume / "data/Kestrin";
        for (const char* name : {"one.bin", "two.bin", "three.bin"}) {
            session.writeFile(home + "/" + name, std::string(itemBytes, 'k'));
            const auto removed = session.run({"remove", home + "/" + name, "--confirm"});
            ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
        }
    }

    // Fills the volume until `leftBytes` are free (as root, also the blocks kept for root).
    void fill(std::size_t leftBytes) const {
        const std::string filler = *volume / "filler";
        // Without O_TRUNC a second fill() writes over the first filler from its start and goes on
        // past its end, so `written` is again the offset reached from 0.
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(64 * 1024, 'f');
        std::size_t written = 0;
        for (;;) {
            // A write near the end may be short, so the bytes really taken are added up; a later
            // one fails and ends the loop.
            const ssize_t got = ::write(fd, block.data(), block.size());
            if (got <= 0) {
                break;
            }
            written += static_cast<std::size_t>(got);
        }
        // Smaller writes take the last partial blocks too.
        while (::write(fd, block.data(), 512) > 0) {
        }
        // ext4 may put off choosing blocks until data is written out, so fsync makes the full
        // state real before the tool runs.
        ASSERT_EQ(::fsync(fd), 0);
        if (leftBytes > 0) {
            // The 512-byte writes are not in `written`, so at least `leftBytes` are cut off. With
            // 48 MiB written and 64 KiB to leave, the file ends at 48 MiB minus 64 KiB.
            // `leftBytes` must not exceed `written`, because the subtraction is unsigned.
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(written - leftBytes)), 0);
            ASSERT_EQ(::fsync(fd), 0);
        }
        ::close(fd);
    }

    std::int64_t freeBytes() const {
        struct statvfs status {};
        ::statvfs(volume->mountPoint().c_str(), &status);
        // f_bfree also counts the blocks kept for root, which f_bavail would leave out.
        return static_cast<std::int64_t>(status.f_bfree * status.f_frsize);
    }

    KestrinSession session;
    // Declared after the session, so it is destroyed first, while the session's folder that holds
    // the mount point still exists.
    std::unique_ptr<TestVolume> volume;
    std::string home;
    std::string dataFolder;
};

// The parameter is the number of bytes fill() leaves free.
class FullDiskEmptying : public FullDisk, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(FullDiskEmptying, TheQuarantineIsEmptiedAndTheSpaceFreed) {
    ASSERT_TRUE(fs::exists(dataFolder + "/.space-reserve"));
    fill(GetParam());
    const auto before = freeBytes();
    const auto emptied = session.run({"quarantine", "empty", "--confirm"});
    ASSERT_EQ(emptied.status, 0) << emptied.out << emptied.err;
    EXPECT_EQ(*emptied.json()["emptied"]->numberValue(), 3) << emptied.out;
    const JSONValue* result = emptied.json()["result"];
    ASSERT_NE(result, nullptr) << emptied.out;
    ASSERT_NE((*result)["purged"], nullptr) << emptied.out;
    EXPECT_EQ((*result)["purged"]->arrayValue()->size(), 3U) << emptied.out;
    EXPECT_EQ(*(*result)["failed"], JSONValue::array({})) << emptied.out;
    // The space must be back by the time the command ends: 3 times 4 MiB, so at least 12,582,912
    // bytes more than before.
    EXPECT_GE(freeBytes() - before, static_cast<std::int64_t>(3 * itemBytes));
    EXPECT_EQ(session.run({"quarantine", "list"}).json(),
              JSONValue::object({{"bytes", 0}, {"items", JSONValue::Array{}}}));
}

INSTANTIATE_TEST_SUITE_P(FreeSpace, FullDiskEmptying, ::testing::Values(0, 64 * 1024),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("NothingFree")
                                                    : std::string("SixtyFourKiBFree");
                         });

// A home volume that never had much room left gets its reserve all the same, so that the
// quarantine can be listed and emptied once the volume is full.
TEST_F(FullDisk, AVolumeWithLittleRoomGetsItsReserveAndCanBeEmptiedWhenFull) {
    // The runs in SetUp already made a reserve. Removing it makes the next run create one with
    // only about 16 MiB free.
    ASSERT_EQ(::unlink((dataFolder + "/.space-reserve").c_str()), 0);
    fill(16 * 1024 * 1024);
    const auto first = session.run({"quarantine", "list"});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ASSERT_TRUE(fs::exists(dataFolder + "/.space-reserve"));

    // The second fill takes the rest of the room but not the blocks of the reserve, which now
    // belong to a file.
    fill(0);
    const auto listed = session.run({"quarantine", "list"});
    ASSERT_EQ(listed.status, 0) << listed.out << listed.err;
    EXPECT_EQ(listed.json()["items"]->arrayValue()->size(), 3U) << listed.out;
    const auto emptied = session.run({"quarantine", "empty", "--confirm"});
    ASSERT_EQ(emptied.status, 0) << emptied.out << emptied.err;
    EXPECT_EQ(*emptied.json()["emptied"]->numberValue(), 3) << emptied.out;
    EXPECT_EQ(session.run({"quarantine", "list"}).json(),
              JSONValue::object({{"bytes", 0}, {"items", JSONValue::Array{}}}));
}

TEST_F(FullDisk, WithoutAReserveNothingIsFreedAndTheRunSaysSo) {
    // A data folder made when the volume was already full has no reserve.
    ASSERT_EQ(::unlink((dataFolder + "/.space-reserve").c_str()), 0);
    // This also takes the room that the deleted reserve had held.
    fill(0);
    const auto refused = session.run({"quarantine", "empty", "--confirm"});
    EXPECT_EQ(refused.status, 1) << refused.out;
    const auto* error = refused.json()["error"];
    ASSERT_NE(error, nullptr) << refused.out;
    EXPECT_NE(error->stringValue()->find("full"), std::string::npos) << refused.out;
    EXPECT_NE(error->stringValue()->find("no space was freed"), std::string::npos) << refused.out;

    // With the filler gone the tool has room again, and the three items show that the refused run
    // dropped nothing from the list.
    ASSERT_EQ(::unlink((*volume / "filler").c_str()), 0);
    const auto listed = session.run({"quarantine", "list"});
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_EQ(listed.json()["items"]->arrayValue()->size(), 3U);
}

} // namespace
} // namespace orvane::testing
