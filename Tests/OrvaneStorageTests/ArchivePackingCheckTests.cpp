/*
 * Packs small folders, then damages the archive or changes the original at a chosen moment, and
 * expects an error that says what differed while the original is kept. SettledItem runs the
 * packing steps one by one and hands the digests collected on the way to verifyAgainstPacking, so
 * a test can step in between packing and checking. Home goes through the whole of Zrk::create and
 * steps in from its progress callback. Both wait 1.1 seconds after writing their files, so that
 * the check can go by sizes and times.
 */
#include "ArchiveTestSupport.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Archive/Internal/EntryDigest.hpp"
#include "OrvaneStorage/Archive/Internal/ItemAside.hpp"
#include "OrvaneStorage/Archive/Internal/OriginalChecker.hpp"
#include "Support/TemporaryFolder.hpp"

#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <time.h>

namespace orvane {
namespace {

using testing::TemporaryFolder;
namespace Zrk = ZrkArchive;

std::string framed(const std::string& difference) {
    return "The archive did not match the original (" + difference + "), so nothing was removed.";
}

// The fixed seed gives the same bytes on every run, so damage at a given offset hits the same data
// each time. Each random number is cut down to its low 8 bits.
testing::Bytes noise(std::size_t size) {
    std::mt19937 random(7);
    testing::Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

FieldTime now() {
    struct timespec time {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return {time.tv_sec, static_cast<std::uint32_t>(time.tv_nsec)};
}

// The stream is a temporary that closes at the end of the statement, so the text has reached the
// file before the caller goes on.
void append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::app) << text;
}

// Files written well before the packing begins, so that the check compares them by their
// size and times instead of reading them again. Incompressible data makes the archive keep
// its bytes as they are, so a damaged byte reaches the entry it belongs to.
struct SettledItem {
    // Members are initialised in the order they are declared, so folder must come before the two
    // paths built from it. The archive lies beside Docs, not inside it, and so is never packed
    // into itself.
    TemporaryFolder folder;
    std::string parent = folder.string();
    std::string archive = folder / "Docs.zrk";
    Zrk::Manifest manifest;

    SettledItem() {
        folder.makeFolder("Docs/sub");
        testing::writeText(folder / "Docs/a.txt", "original text");
        testing::writeBytes(folder / "Docs/sub/noise.bin", noise(256 * 1024));
        EXPECT_EQ(::symlink("../a.txt", (folder / "Docs/sub/link").c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        // Taken last, so that it describes the finished files. A test that rewrites a file on
        // purpose before packing has to take it again.
        manifest = testing::manifestOf(parent, "Docs");
    }

    // Packs as creation does, leaving out `skipped` (an entry lost on the way).
    archive_detail::PackedEntries pack(const std::string& skipped = "") const {
        archive_detail::PackedEntries packed;
        const auto keys = FieldKeySet::parse(Zrk::itemFieldKeys);
        platform::FileDescriptor fd(
            ::open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        // The encoder fills packed through the pointer it is given, so packed is declared before
        // it and outlives it. O_TRUNC lets a test pack again over a damaged archive.
        BlockStreamWriter output(fd.get(), archiveBlockSize, 1);
        ArchiveEncoder encoder(output, &packed);
        // The table of contents comes from the stored manifest, while the contents below are read
        // from the disk at this moment.
        testing::writeTableOfContents(encoder, Zrk::encodedManifest(manifest));
        DirectoryWriter::writeDirectoryContents(
            encoder, parent, "Docs", *keys,
            [&](EntryMessage message, std::string_view path, const ArchiveHeader*) {
                return message == EntryMessage::encodeWriting && path == skipped
                           ? EntryMessageStatus::skip
                           : EntryMessageStatus::ok;
            });
        encoder.close();
        return packed;
    }

    // The digests are passed in rather than kept, so a test can hold the digests of one packing
    // against an archive file that was altered or packed again since.
    std::string check(const archive_detail::PackedEntries& packed) const {
        return testing::archiveErrorOf([&] {
            Zrk::verifyAgainstPacking(archive, manifest, parent, {packed, now()}, nullptr, nullptr);
        });
    }
};

TEST(ArchivePackingCheck, AnArchiveDamagedAfterWritingIsCaughtByTheDigestsTakenWhilePacking) {
    SettledItem item;
    const auto packed = item.pack();
    EXPECT_NO_THROW(Zrk::verifyAgainstPacking(item.archive, item.manifest, item.parent,
                                              {packed, now()}, nullptr, nullptr));
    // Works on a copy, so original stays usable for the next case. fromEnd counts from 1 for the
    // last byte; 100 lands in noise.bin, whose stored bytes come at the end of the archive.
    const auto flipped = [](testing::Bytes bytes, std::size_t fromEnd) {
        bytes[bytes.size() - fromEnd] ^= 0x20;
        return bytes;
    };
    const auto original = testing::readBytes(item.archive);
    struct Case {
        const char* name;
        testing::Bytes archive;
        std::string expected;
    };
    auto truncated = original;
    truncated.resize(truncated.size() - 100);
    const std::vector<Case> cases{
        {"a flipped byte in a file's data", flipped(original, 100),
         framed("“Docs/sub/noise.bin” reads back differently")},
        {"a truncated file", truncated, framed("The archive cannot be read.")},
    };
    for (const auto& testCase : cases) {
        testing::writeBytes(item.archive, testCase.archive);
        EXPECT_EQ(item.check(packed), testCase.expected) << testCase.name;
    }

    // An entry lost between writing and reading: what comes in its place is not what was
    // written there.
    item.pack("Docs/sub/link");
    // The second packing's own digests are dropped, and packed still expects link after a.txt and
    // sub. With link skipped, noise.bin arrives in its place, so the error names the file that was
    // read and not the one that is gone.
    EXPECT_EQ(item.check(packed), framed("“Docs/sub/noise.bin” reads back differently"));
}

TEST(ArchivePackingCheck, AnArchiveWhoseCompressedStreamIsDamagedCannotBeRead) {
    SettledItem item;
    std::string text;
    for (int line = 0; line < 20000; ++line) {
        text += "line " + std::to_string(line) + " of a text that compresses well\n";
    }
    testing::writeText(item.folder / "Docs/a.txt", text);
    // a.txt now has another size than when the fixture listed it, so without a new manifest the
    // check could fail for that reason instead of for the damaged stream.
    item.manifest = testing::manifestOf(item.parent, "Docs");
    const auto packed = item.pack();
    auto bytes = testing::readBytes(item.archive);
    bytes[bytes.size() / 3] ^= 0x01;
    testing::writeBytes(item.archive, bytes);
    EXPECT_EQ(item.check(packed), framed("The archive cannot be read."));
}

TEST(ArchivePackingCheck, AnOriginalChangedAfterItWasReadIsNeverTakenAsArchived) {
    // “original text” and “changed text!” are both 13 bytes long, so in the last two cases the
    // size gives nothing away. Setting the times back restores the modification time, but
    // utimensat cannot set the inode's change time, which still moves.
    const std::vector<std::pair<const char*, std::function<void(const TemporaryFolder&)>>> cases{
        {"grown", [](const TemporaryFolder& f) { append(f / "Docs/a.txt", " and more"); }},
        {"same size, other bytes",
         [](const TemporaryFolder& f) { testing::writeText(f / "Docs/a.txt", "changed text!"); }},
        {"times set back",
         [](const TemporaryFolder& f) {
             struct stat before {};
             ::lstat((f / "Docs/a.txt").c_str(), &before);
             testing::writeText(f / "Docs/a.txt", "changed text!");
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, (f / "Docs/a.txt").c_str(), times, AT_SYMLINK_NOFOLLOW);
         }},
    };
    for (const auto& [name, change] : cases) {
        // Each case needs an unchanged original and its own packing, since change spoils the
        // folder for good.
        SettledItem item;
        const auto packed = item.pack();
        change(item.folder);
        EXPECT_EQ(item.check(packed), framed("“Docs/a.txt” changed while it was being archived"))
            << name;
    }
}

struct Home {
    TemporaryFolder folder;
    std::string home = folder / "home";
    std::string item = home + "/Docs";
    // Where the item lies now: from the packing to the removal, aside under a hidden name.
    std::string now() const {
        for (const auto& entry : std::filesystem::directory_iterator(home)) {
            if (Zrk::isAsideName(entry.path().filename().string())) {
                return entry.path().string();
            }
        }
        return item;
    }
    Home() {
        folder.makeFolder("home/Docs");
        testing::writeText(item + "/a.txt", "first");
        testing::writeText(item + "/z.txt", "last");
        // Settled, so the check trusts the times of what it does not read again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    Zrk::CreateResult create(Zrk::Phase phase, const std::function<void()>& change) const {
        // A phase can be reported many times. The flag lets change run at the first report only,
        // so “last” becomes “last grown” and not something longer.
        bool changed = false;
        return Zrk::create(item, home, nullptr, {}, "1.0", nullptr,
                           [&](Zrk::Phase reported, std::int64_t, std::int64_t) {
                               if (reported == phase && !changed) {
                                   changed = true;
                                   change();
                               }
                           });
    }
};

TEST(ArchivePackingCheck, AFileChangedDuringPackingKeepsTheItemAndLeavesNoArchive) {
    // Grown before it was read, after the walk: the archive holds more than the table of
    // contents says. Changed after it was read: the archive holds less than the file.
    for (const auto phase : {Zrk::Phase::writing, Zrk::Phase::checking}) {
        Home home;
        // home.now() is called inside the callback because the item has been moved aside by then;
        // a path worked out beforehand would point to where it no longer lies. After the failure
        // the item is expected back under its own name.
        const std::string error = testing::archiveErrorOf(
            [&] { home.create(phase, [&] { append(home.now() + "/z.txt", " grown"); }); });
        EXPECT_EQ(error, framed("“Docs/z.txt” changed while it was being archived"))
            << Zrk::rawValue(phase);
        EXPECT_EQ(testing::readBytes(home.item + "/z.txt"), testing::bytesOf("last grown"));
        EXPECT_EQ(testing::readBytes(home.item + "/a.txt"), testing::bytesOf("first"));
        EXPECT_FALSE(std::filesystem::exists(home.item + ".zrk"));
    }
}

TEST(ArchivePackingCheck, AFileChangedAfterTheCheckIsNotRemoved) {
    Home home;
    const auto result =
        home.create(Zrk::Phase::removing, [&] { append(home.now() + "/z.txt", " grown"); });
    // By this phase the archive has passed its check, so a.txt is removed and the archive stays.
    // Only z.txt, which differs from what was archived, is kept, and that is enough for
    // removedOriginal to be false.
    ASSERT_EQ(result.problems.size(), 1U);
    EXPECT_EQ(result.problems.front(),
              "The original could not be removed completely: “Docs/z.txt” changed after it was "
              "archived, so it was kept as it is now (the archive holds it as it was).");
    EXPECT_FALSE(result.removedOriginal);
    EXPECT_EQ(testing::readBytes(home.item + "/z.txt"), testing::bytesOf("last grown"));
    EXPECT_FALSE(std::filesystem::exists(home.item + "/a.txt"));
    EXPECT_TRUE(std::filesystem::exists(result.archive));
}

} // namespace
} // namespace orvane
