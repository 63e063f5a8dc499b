/*
 * Feeds data with runs of zeros to a sparse file writer in pieces of various sizes, then checks
 * that the file reads back unchanged and that space is taken just for blocks holding a non-zero
 * byte. Each case gets a fresh file, and finish() must follow the last append() before the result
 * is examined.
 */
#include "ArchiveTestSupport.hpp"
#include "OrvaneStorage/Archive/Internal/SparseFileWriter.hpp"
#include "Support/TemporaryFolder.hpp"

namespace orvane {
namespace {

using testing::Bytes;

struct SparseCase {
    const char* name;
    // Each run of data: its offset and length (filled with 'd'); zeros elsewhere.
    std::vector<std::pair<std::size_t, std::size_t>> data;
    std::size_t length;
    // The size of the pieces the data arrives in.
    std::size_t piece;
};

TEST(ArchiveSparseWriter, WholeZeroBlocksBecomeHolesAndTheBytesStayTheSame) {
    constexpr std::size_t block = 4096;
    // In "a hole between data", blocks 0 and 8 hold data and the seven between are zero, so 2
    // blocks (8192 bytes) are expected. In the straddling case each 2-byte run touches two blocks,
    // so all four are allocated.
    const SparseCase cases[] = {
        {"empty", {}, 0, 1},
        {"only zeros", {}, 10 * block + 7, 3000},
        {"data then a hole at the end", {{0, 100}}, 5 * block, block},
        {"a hole between data", {{0, block}, {8 * block, 1}}, 8 * block + 1, 1000},
        {"data straddling block edges", {{block - 1, 2}, {3 * block - 1, 2}}, 4 * block, 7},
        {"one-byte pieces", {{block + 5, 10}}, 3 * block, 1},
        {"pieces larger than blocks", {{2 * block, 3 * block}}, 9 * block + 3, 5 * block + 1},
        {"no zero block at all", {{0, 3 * block}}, 3 * block, 65536},
    };
    for (const auto& test : cases) {
        testing::TemporaryFolder folder;
        const std::string path = folder / "file";
        Bytes expected(test.length, 0);
        for (const auto& [offset, length] : test.data) {
            std::fill_n(expected.begin() + static_cast<long>(offset), length, 'd');
        }
        platform::FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
        ASSERT_TRUE(fd);
        struct stat status {};
        ASSERT_EQ(::fstat(fd.get(), &status), 0);
        // The expected allocation is worked out in blocks of 4096 bytes and would be wrong on a
        // volume with another size.
        ASSERT_EQ(static_cast<std::size_t>(status.st_blksize), block) << "a block size of 4 KiB";
        ZrkArchive::SparseFileWriter writer(fd.get());
        for (std::size_t at = 0; at < expected.size(); at += test.piece) {
            // The last piece may be shorter. The empty case skips this loop, so finish() is called
            // without any append().
            const std::size_t count = std::min(test.piece, expected.size() - at);
            ASSERT_TRUE(writer.append(std::span(expected).subspan(at, count))) << test.name;
        }
        ASSERT_TRUE(writer.finish()) << test.name;
        EXPECT_EQ(testing::readBytes(path), expected) << test.name;

        // Exactly the blocks that hold data are allocated.
        std::size_t dataBlocks = 0;
        for (std::size_t at = 0; at < expected.size(); at += block) {
            // The last block can be partial, as with a length of 10 blocks + 7 bytes, so its end
            // is capped at the data's end.
            const auto end =
                expected.begin() + static_cast<long>(std::min(at + block, expected.size()));
            dataBlocks += std::any_of(expected.begin() + static_cast<long>(at), end,
                                      [](std::uint8_t byte) { return byte != 0; });
        }
        ASSERT_EQ(::fstat(fd.get(), &status), 0);
        EXPECT_EQ(static_cast<std::size_t>(status.st_blocks) * 512, dataBlocks * block)
            << test.name;
    }
}

} // namespace
} // namespace orvane
