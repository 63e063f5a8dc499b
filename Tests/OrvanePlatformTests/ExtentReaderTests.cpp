/*
 * Checks ExtentReader against real files: the bytes and shared bytes it counts, the cap at which
 * it stops, and its refusal of a name that no longer leads to the examined file. The volume tests
 * write incompressible data and flush it, so that the extents are settled on disk before they are
 * read. usageOf then examines a name and hands its attributes to the reader. These tests skip when
 * no volume of the needed kind can be made.
 */
#include "Platform/ExtentReader.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Support/TestVolume.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace orvane::platform {
namespace {

using testing::TestVolume;

constexpr std::int64_t kib = 1024;

// Writes `size` bytes that no file system can compress.
void writeRandom(const std::string& path, std::int64_t size, std::int64_t offset = 0,
                 bool truncate = true) {
    // Without O_TRUNC the bytes outside the written range stay, which lets a test overwrite part
    // of a file or add a block further on.
    const FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644));
    ASSERT_TRUE(fd);
    // Seeded from size and offset, so a run is repeatable while blocks of one size at different
    // offsets differ.
    std::mt19937_64 random(static_cast<std::uint64_t>(size + offset));
    // `size` must be a multiple of 8, since the buffer holds whole words: 4 KiB gives 512 of them.
    std::vector<std::uint64_t> data(static_cast<std::size_t>(size) / 8);
    for (auto& word : data) {
        word = random();
    }
    ASSERT_EQ(::pwrite(fd.get(), data.data(), static_cast<std::size_t>(size), offset), size);
}

ExtentUsage usageOf(ExtentReader& reader, const std::string& folder, const char* name) {
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const SystemCalls calls = SystemCalls::real();
    FileAttributes attributes;
    EXPECT_EQ(examineAt(calls, dir.get(), name, attributes), 0);
    return reader.read(calls, dir.get(), name, attributes);
}

TEST(ExtentReader, SharedBytesOfReflinkCopies) {
    for (const auto kind : {TestVolume::Kind::btrfs, TestVolume::Kind::xfs}) {
        std::string why;
        const auto volume = TestVolume::make(kind, why);
        if (!volume) {
            GTEST_SKIP() << why;
        }
        writeRandom(*volume / "original", 1024 * kib);
        ASSERT_EQ(
            TestVolume::run({"cp", "--reflink=always", *volume / "original", *volume / "copy"}), 0);
        // Overwriting the first 256 KiB in place gives the copy new blocks there and leaves 1024 -
        // 256 = 768 KiB shared with the original.
        writeRandom(*volume / "copy", 256 * kib, 0, false);
        writeRandom(*volume / "alone", 512 * kib);
        TestVolume::flushAll();

        ExtentReader reader;
        const ExtentUsage original = usageOf(reader, volume->mountPoint(), "original");
        EXPECT_EQ(original.error, 0);
        EXPECT_FALSE(original.capped);
        EXPECT_EQ(original.bytes, 1024 * kib);
        // btrfs counts a whole extent as shared while any of it is; XFS counts blocks.
        EXPECT_GE(original.sharedBytes, 768 * kib);
        const ExtentUsage copy = usageOf(reader, volume->mountPoint(), "copy");
        EXPECT_EQ(copy.bytes, 1024 * kib);
        EXPECT_EQ(copy.sharedBytes, 768 * kib);
        const ExtentUsage alone = usageOf(reader, volume->mountPoint(), "alone");
        EXPECT_EQ(alone.bytes, 512 * kib);
        EXPECT_EQ(alone.sharedBytes, 0);
        EXPECT_EQ(alone.encodedBytes, 0);
    }
}

TEST(ExtentReader, StopsAtTheCapOnAFileInManyPieces) {
    std::string why;
    const auto volume = TestVolume::make(TestVolume::Kind::btrfs, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    // Every other 4 KiB block written, with holes between: one extent per block.
    for (int block = 0; block < 16; ++block) {
        // Only block 0 truncates. The rest land at 8, 16 and so on up to 120 KiB, and must keep
        // what is already there.
        writeRandom(*volume / "pieces", 4 * kib, block * 8 * kib, block == 0);
    }
    TestVolume::flushAll();
    ExtentReader capped(4);
    const ExtentUsage few = usageOf(capped, volume->mountPoint(), "pieces");
    // Reaching the cap is not an error: the result is marked as capped instead.
    EXPECT_EQ(few.error, 0);
    EXPECT_TRUE(few.capped);
    ExtentReader whole;
    const ExtentUsage all = usageOf(whole, volume->mountPoint(), "pieces");
    EXPECT_FALSE(all.capped);
    // Holes add nothing: the file ends at 124 KiB, but only 64 KiB are counted.
    EXPECT_EQ(all.bytes, 16 * 4 * kib);
}

TEST(ExtentReader, RefusesAnObjectThatIsNotTheExaminedFile) {
    const testing::TemporaryFolder folder;
    folder.writeFile("file", 100);
    const FileDescriptor dir(::open(folder.string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const SystemCalls calls = SystemCalls::real();
    FileAttributes attributes;
    ASSERT_EQ(examineAt(calls, dir.get(), "file", attributes), 0);
    // A changed inode number stands for a file replaced between the examination and the read.
    attributes.inode += 1;
    ExtentReader reader;
    EXPECT_EQ(reader.read(calls, dir.get(), "file", attributes).error, ESTALE);
    EXPECT_EQ(reader.read(calls, dir.get(), "missing", attributes).error, ENOENT);
}

} // namespace
} // namespace orvane::platform
