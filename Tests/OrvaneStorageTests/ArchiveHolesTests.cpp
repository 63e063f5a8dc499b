/*
 * Follows sparse files through archiving, verification and extraction, and checks the decoder of
 * the extent map by itself. makeFile writes runs of data at chosen offsets and leaves the rest
 * unwritten, and mapOf asks the file system which extents it really keeps. The round trips compare
 * that map before and after, because a hole reads as zeros and a digest alone cannot tell the two
 * apart. The verification test changes a file after its archive was written and expects an error
 * only where the contents or the length differ.
 */
#include "ArchiveExtractionSupport.hpp"
#include "OrvaneStorage/Archive/Internal/ExtentMap.hpp"

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// A file with holes is archived as its data and a map of it: the holes are never read nor
// stored, and extraction gives the file back with the same data extents.
namespace orvane {
namespace {

using testing::ArchiveHome;
namespace Zrk = ZrkArchive;
using archive_detail::Extent;
using archive_detail::ExtentMap;

constexpr std::uint64_t kibibyte = 1024;
constexpr std::uint64_t mebibyte = 1024 * kibibyte;

struct HolesCase {
    const char* name;
    // Each run of data: its offset and length (bytes of a pattern, or zeros written as data).
    std::vector<Extent> data;
    // The full size of the file, holes included. It may lie beyond the last run, which leaves a
    // hole at the end, and with no runs the whole file is a hole.
    std::uint64_t length;
    bool zerosAsData = false;
};

// Creates the file new, since O_EXCL fails on an existing path. A failed ASSERT leaves only this
// function, not the test that called it.
void makeFile(const std::string& path, const HolesCase& test) {
    const platform::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    ASSERT_TRUE(fd);
    for (const Extent& extent : test.data) {
        std::string bytes(extent.length, '\0');
        if (!test.zerosAsData) {
            for (std::size_t at = 0; at < bytes.size(); ++at) {
                // The pattern depends on the position in the file, not in the run, so data put
                // back at a wrong offset shows up unless it moved by a multiple of 23. The byte at
                // 1 MiB, for example, is 'g', as 1048576 % 23 is 6.
                bytes[at] = static_cast<char>('a' + (extent.offset + at) % 23);
            }
        }
        ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(extent.offset)),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Extends the file to its full length without writing, so the part after the last run stays a
    // hole.
    ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(test.length)), 0);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. When no map can be
// had, the result is a single extent of no bytes, a shape that decodedExtents refuses as damaged.
ExtentMap mapOf(const std::string& path) {
    const platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY));
    EXPECT_TRUE(fd) << path;
    struct stat status {};
    EXPECT_EQ(::fstat(fd.get(), &status), 0);
    return archive_detail::dataExtents(fd.get(), static_cast<std::uint64_t>(status.st_size))
        .value_or(ExtentMap{{0, 0}});
}

TEST(ArchiveHoles, AFileWithHolesComesBackWithTheSameDataExtentsAndBytes) {
    const HolesCase cases[] = {
        {"a few MiB with small data extents",
         {{0, 4 * kibibyte}, {mebibyte, 8 * kibibyte}, {3 * mebibyte + 4 * kibibyte, 100}},
         6 * mebibyte},
        {"holes only", {}, 5 * mebibyte},
        {"data at the end", {{4 * mebibyte, 5000}}, 4 * mebibyte + 5000},
        {"zeros written as data keep their blocks",
         {{mebibyte, 64 * kibibyte}},
         3 * mebibyte,
         true},
        {"more data than is read in one piece",
         {{0, 20 * mebibyte}, {40 * mebibyte, 4 * kibibyte}},
         64 * mebibyte},
    };
    for (const HolesCase& test : cases) {
        ArchiveHome home;
        const std::string original = home / "disk.img";
        // Archiving removes the original, so an identical twin supplies the map and digest to
        // compare with later.
        const std::string reference = home.folder / "reference.img";
        makeFile(original, test);
        makeFile(reference, test);
        // The expected extents come from the file system and not from test.data, because it may
        // keep data in whole blocks: the run of 100 bytes can occupy more than that.
        const ExtentMap before = mapOf(reference);
        // On a volume without sparse files all of the length would be data, and the checks below
        // would prove nothing about holes.
        ASSERT_LT(archive_detail::dataLength(before), test.length)
            << test.name << ": the volume keeps no holes";
        const auto digest = Zrk::sha256(reference);

        const auto created = Zrk::create(original, home.home, nullptr, {}, "1.0");
        ASSERT_TRUE(created.removedOriginal) << test.name;
        EXPECT_EQ(Zrk::readManifest(created.archive).format, Zrk::holesFormatVersion) << test.name;
        // The archive holds the data and the map, not the holes.
        testing::RecordingSink sink;
        Zrk::decode(created.archive, sink);
        const auto* entry = sink.find("disk.img");
        ASSERT_NE(entry, nullptr) << test.name;
        EXPECT_EQ(Zrk::uint(entry->header, "SIZ"), test.length) << test.name;
        // Only DAT blobs are summed, as the map travels in the same entry and would otherwise be
        // counted as file data. SIZ, in contrast, gives the length with the holes.
        std::uint64_t stored = 0;
        for (const auto& [key, bytes] : entry->blobs) {
            stored += key == "DAT" ? bytes.size() : 0;
        }
        EXPECT_EQ(stored, archive_detail::dataLength(before)) << test.name;

        const auto finished =
            Zrk::finish(Zrk::prepareExtraction(created.archive), Zrk::ConflictPolicy::keepExisting);
        EXPECT_TRUE(finished.problems.empty()) << test.name;
        // Both checks are needed: the map shows that holes came back as holes and written zeros as
        // data, the digest that the bytes are right.
        EXPECT_EQ(mapOf(original), before) << test.name;
        EXPECT_EQ(Zrk::sha256(original), digest) << test.name;
        struct stat status {};
        ASSERT_EQ(::stat(original.c_str(), &status), 0);
        EXPECT_EQ(static_cast<std::uint64_t>(status.st_size), test.length) << test.name;
    }
}

TEST(ArchiveHoles, ALinkGroupWithHolesIsOneFileAgain) {
    ArchiveHome home;
    const std::string folder = home / "Images";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const HolesCase image{"linked", {{mebibyte, 4 * kibibyte}}, 4 * mebibyte};
    makeFile(folder + "/a.img", image);
    ASSERT_EQ(::link((folder + "/a.img").c_str(), (folder + "/b.img").c_str()), 0);
    const ExtentMap before = mapOf(folder + "/a.img");

    const auto created = Zrk::create(folder, home.home, nullptr, {}, "1.0");
    ASSERT_TRUE(created.removedOriginal);
    const auto finished =
        Zrk::finish(Zrk::prepareExtraction(created.archive), Zrk::ConflictPolicy::keepExisting);
    EXPECT_TRUE(finished.problems.empty());
    struct stat first {};
    struct stat second {};
    ASSERT_EQ(::stat((folder + "/a.img").c_str(), &first), 0);
    ASSERT_EQ(::stat((folder + "/b.img").c_str(), &second), 0);
    // Equal inode numbers mean that both names are again hard links to one file, not two copies
    // with equal contents.
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(mapOf(folder + "/a.img"), before);
}

TEST(ArchiveHoles, VerificationReadsOnlyTheDataAndNoticesWhatFillsAHole) {
    struct ChangeCase {
        const char* name;
        std::function<void(int fd)> change;
        bool differs;
    };
    // The file has 4 KiB of data and then a hole up to 2 MiB, so offset 1 << 20 lies in the hole
    // and offset 10 in the data, where the pattern has 'k'. Zeros in the hole change the extents
    // but not what is read, so they pass. Growing to 3 MiB adds only a hole, yet the length no
    // longer matches.
    const std::vector<ChangeCase> cases{
        {"unchanged", [](int) {}, false},
        {"zeros written into a hole",
         [](int fd) {
             const std::string zeros(4096, '\0');
             ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 1 << 20), 4096);
         },
         false},
        {"data written into a hole", [](int fd) { ASSERT_EQ(::pwrite(fd, "x", 1, 1 << 20), 1); },
         true},
        {"data changed", [](int fd) { ASSERT_EQ(::pwrite(fd, "x", 1, 10), 1); }, true},
        {"grown", [](int fd) { ASSERT_EQ(::ftruncate(fd, 3 << 20), 0); }, true},
    };
    for (const auto& test : cases) {
        testing::TemporaryFolder folder;
        ASSERT_EQ(::mkdir((folder / "Disk").c_str(), 0755), 0);
        makeFile(folder / "Disk/disk.img", {"image", {{0, 4 * kibibyte}}, 2 * mebibyte});
        const auto manifest = testing::manifestOf(folder.string(), "Disk");
        const std::string archive = folder / "Disk.zrk";
        testing::writeItemArchive(archive, manifest, folder.string(), "Disk", 2,
                                  Zrk::itemFieldKeysWithHoles);
        {
            // Opened without O_TRUNC, so that only the bytes a case writes change. The block
            // closes the file before verification opens it.
            const platform::FileDescriptor fd(::open((folder / "Disk/disk.img").c_str(), O_WRONLY));
            ASSERT_TRUE(fd);
            test.change(fd.get());
        }
        const auto verify = [&] {
            Zrk::verifyAgainstOriginal(archive, manifest, folder.string(), nullptr);
        };
        if (test.differs) {
            // The message has to name the path with its top folder, as the manifest does, and tell
            // the user that the original is still there.
            EXPECT_EQ(testing::archiveErrorOf(verify),
                      "The archive did not match the original (“Disk/disk.img” changed "
                      "while it was being archived), so nothing was removed.")
                << test.name;
        } else {
            EXPECT_NO_THROW(verify()) << test.name;
        }
    }
}

TEST(ArchiveHoles, DamagedMapsAreRefused) {
    const std::uint64_t size = 64 * kibibyte;
    // encoded does not check its input, which is what lets these cases build broken maps.
    const auto map = [](std::vector<Extent> extents) { return archive_detail::encoded(extents); };
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> damaged{
        {"overlapping", map({{0, 8192}, {4096, 4096}})},
        {"out of order", map({{8192, 4096}, {0, 4096}})},
        {"past the end", map({{size - 100, 4096}})},
        {"empty extent", map({{0, 0}, {4096, 12288}})},
        {"lengths that do not add up", map({{0, 4096}})},
        {"a broken record", std::vector<std::uint8_t>(15, 0)},
    };
    // A map has to agree with both the file size and the number of data bytes, here 12288. The
    // overlapping and empty-extent maps do add up to that (8192 + 4096 and 0 + 12288), so the sum
    // alone would not catch them. The one past the end stops at 69532, beyond 65536.
    for (const auto& [name, bytes] : damaged) {
        EXPECT_EQ(archive_detail::decodedExtents(bytes, size, 12288), std::nullopt) << name;
    }
    // The counterpart that must pass: in order, with a gap between the extents, inside the file,
    // and 4096 + 8192 = 12288.
    const ExtentMap sound{{0, 4096}, {16384, 8192}};
    EXPECT_EQ(archive_detail::decodedExtents(map(sound), size, 12288), sound);
}

} // namespace
} // namespace orvane
