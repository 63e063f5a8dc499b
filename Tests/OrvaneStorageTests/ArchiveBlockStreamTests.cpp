/*
 * Writes block streams to temporary files, reads them back, and feeds the reader crafted damage.
 * Some helpers go through the writer and the reader, while the chunk parser walks the file's bytes
 * by itself, so a test can check what was stored as well as what comes back. A stream is a 12-byte
 * prefix, the magic and a big-endian block size, followed by chunks of raw size, stored size and
 * payload. The writer must be closed before its file is read. Thread counts vary because the
 * content must not depend on them.
 */
#include "ArchiveTestSupport.hpp"
#include "OrvaneStorage/Archive/BlockStreamReader.hpp"
#include "OrvaneStorage/Archive/Internal/LZMAChunk.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <filesystem>
#include <lzma.h>
#include <optional>
#include <random>
#include <thread>

namespace orvane {
namespace {

using testing::Bytes;
using testing::TemporaryFolder;

// The standard fixes this generator's sequence, so a seed gives the same noise on each run and a
// failure can be repeated.
Bytes randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

Bytes textBytes(std::size_t count) {
    Bytes bytes;
    while (bytes.size() < count) {
        const std::string line = "line " + std::to_string(bytes.size()) + " of some text\n";
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    bytes.resize(count);
    return bytes;
}

// The piece size is independent of the block size, so the writer has to gather blocks across
// calls: with pieces of 1000 and blocks of 4096, the fifth call completes the first block. Empty
// data makes no write call, only the close.
void writeStream(const std::string& path, const Bytes& data, std::size_t blockSize,
                 unsigned threads, std::size_t piece) {
    platform::FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd);
    BlockStreamWriter writer(fd.get(), blockSize, threads);
    for (std::size_t at = 0; at < data.size(); at += piece) {
        writer.write(std::span(data).subspan(at, std::min(piece, data.size() - at)));
    }
    writer.close();
}

// An empty piece means the end of the stream. What the reader throws passes through to the caller,
// which the test of hostile streams relies on.
Bytes readStream(const std::string& path, unsigned threads) {
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    BlockStreamReader reader(fd.get(), threads);
    Bytes out;
    while (true) {
        const auto piece = reader.next(100000);
        if (piece.empty()) {
            return out;
        }
        out.insert(out.end(), piece.begin(), piece.end());
    }
}

// The chunks of a stream file as (raw size, stored size).
std::vector<std::pair<std::uint64_t, std::uint64_t>> chunksOf(const Bytes& file) {
    const auto big = [&file](std::size_t at) {
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < 8; ++index) {
            value = (value << 8) | file.at(at + index);
        }
        return value;
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> chunks;
    // The step covers 16 bytes of sizes plus the stored payload: a chunk at 12 that stores 4096
    // bytes puts the next header at 4124.
    for (std::size_t at = 12; at < file.size();) {
        chunks.emplace_back(big(at), big(at + 8));
        at += 16 + chunks.back().second;
    }
    return chunks;
}

Bytes xzOf(const Bytes& data, std::uint32_t preset = 0) {
    Bytes out(lzma_stream_buffer_bound(data.size()));
    std::size_t written = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(preset, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(),
                                      out.data(), &written, out.size()),
              LZMA_OK);
    out.resize(written);
    return out;
}

TEST(ArchiveBlockStream, RoundTripsAcrossBlockBoundariesOnAnyThreadCount) {
    TemporaryFolder folder;
    constexpr std::size_t block = 4096;
    Bytes mixed = textBytes(3 * block);
    const Bytes noise = randomBytes(2 * block + 17, 7);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), block, 0);
    // Lengths on and around the block size, then 24593 bytes of mixed content. There the noise
    // ends 17 bytes into the sixth block, so that block holds noise and zeros together, and the
    // seventh is only 17 bytes long.
    const std::vector<Bytes> cases{{}, {42}, textBytes(block), textBytes(block + 1), mixed};
    for (const auto& data : cases) {
        for (const unsigned threads : {1U, 4U}) {
            const std::string path = folder / "stream";
            writeStream(path, data, block, threads, 1000);
            EXPECT_EQ(readStream(path, threads), data) << data.size() << " bytes, " << threads;
            // The other count of the pair: what one thread wrote is read by four, and the reverse.
            EXPECT_EQ(readStream(path, 5 - threads), data);
        }
    }
}

TEST(ArchiveBlockStream, BeginsWithItsMagicAndBlockSizeAndStoresWhatDoesNotShrinkRaw) {
    TemporaryFolder folder;
    const std::string path = folder / "stream";
    Bytes data = textBytes(4096);
    const Bytes noise = randomBytes(4096, 3);
    data.insert(data.end(), noise.begin(), noise.end());
    writeStream(path, data, 4096, 2, 4096);
    const Bytes file = testing::readBytes(path);
    const Bytes expectedPrefix{'p', 'b', 'z', 'x', 0, 0, 0, 0, 0, 0, 0x10, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), expectedPrefix);
    const auto chunks = chunksOf(file);
    ASSERT_EQ(chunks.size(), 2U);
    EXPECT_EQ(chunks[0].first, 4096U);
    EXPECT_LT(chunks[0].second, 4096U); // text shrinks: an xz stream
    // Offset 28 is the first payload byte, behind the prefix and the two sizes; 0xFD opens the xz
    // magic. A raw chunk is told by its two sizes being equal.
    EXPECT_EQ(file[12 + 16], 0xFD);
    EXPECT_EQ(chunks[1], std::make_pair(std::uint64_t{4096}, std::uint64_t{4096})); // noise: raw
}

// Noise is stored as it is without being tried; noise that repeats a run within the block is
// compressed all the same. Both read back.
TEST(ArchiveBlockStream, NoiseIsStoredRawAndNoiseThatRepeatsItselfShrinks) {
    TemporaryFolder folder;
    const std::string path = folder / "stream";
    constexpr std::size_t block = 1024 * 1024;
    Bytes data = randomBytes(block, 11);
    Bytes repeating = randomBytes(block, 12);
    // The byte values stay as evenly spread as in plain noise, so their frequencies alone would
    // make this block look incompressible; only the match 512 KiB back shows otherwise.
    std::copy_n(repeating.begin(), block / 2, repeating.begin() + block / 2);
    data.insert(data.end(), repeating.begin(), repeating.end());
    writeStream(path, data, block, 2, 300000);
    const auto chunks = chunksOf(testing::readBytes(path));
    ASSERT_EQ(chunks.size(), 2U);
    EXPECT_EQ(chunks[0], std::make_pair(std::uint64_t{block}, std::uint64_t{block}));
    EXPECT_EQ(chunks[1].first, block);
    EXPECT_LT(chunks[1].second, block * 6 / 10);
    EXPECT_EQ(readStream(path, 0), data);
    EXPECT_EQ(readStream(path, 1), data);
}

TEST(ArchiveBlockStream, ThreadsFollowTheInput) {
    TemporaryFolder folder;
    const unsigned processors = BlockStreamWriter::mostThreads();
    constexpr std::uint64_t block = archiveBlockSize;
    constexpr auto smallInputBlocks = static_cast<unsigned>(BlockStreamWriter::smallInput / block);
    // With a thread count of 0 the writer chooses: the most threads without an estimate, one for
    // an input below smallInput, and from there on one per block up to the most. The 10 is
    // smallInput plus two blocks, so it holds only while smallInput is eight blocks.
    const std::vector<std::pair<std::optional<std::uint64_t>, unsigned>> cases{
        {std::nullopt, processors},
        {0, 1},
        {BlockStreamWriter::smallInput - 1, 1},
        {BlockStreamWriter::smallInput, std::min(processors, smallInputBlocks)},
        {BlockStreamWriter::smallInput + 2 * block, std::min(processors, 10U)},
        {100 * block, processors},
    };
    for (const auto& [expected, threads] : cases) {
        platform::FileDescriptor fd(
            ::open((folder / "stream").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd);
        const BlockStreamWriter writer(fd.get(), archiveBlockSize, 0, expected);
        EXPECT_EQ(writer.threads(), threads) << expected.value_or(0);
    }
    const platform::FileDescriptor sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    const BlockStreamWriter asked(sink.get(), archiveBlockSize, 3, 0);
    EXPECT_EQ(asked.threads(), 3U) << "a count asked for is taken";
}

// Noise behind a block of random letters is ready long before the letters are compressed. With room
// for two blocks at work and one waiting, the noise must go to the spill file for the threads to go
// on, and the stream must come out byte for byte as one thread writes it, leaving no file.
TEST(ArchiveBlockStream, BlocksReadyOutOfTurnWaitInTheSpillFileAndComeOutInOrder) {
    TemporaryFolder folder;
    constexpr std::size_t block = 1024 * 1024;
    // Letters drawn at random shrink, but slowly: there are few matches to take.
    Bytes data = randomBytes(block, 5);
    for (auto& byte : data) {
        byte = static_cast<std::uint8_t>('a' + byte % 16);
    }
    // Twelve noise blocks fall due behind the slow first one. The text after them is five bytes
    // longer than a block, which moves the zeros off the block boundaries and leaves a last chunk
    // of five bytes.
    const Bytes noise = randomBytes(12 * block, 3);
    data.insert(data.end(), noise.begin(), noise.end());
    const Bytes text = textBytes(block + 5);
    data.insert(data.end(), text.begin(), text.end());
    data.insert(data.end(), 2 * block, 0);

    const std::string oneThread = folder / "one";
    writeStream(oneThread, data, block, 1, block);
    const std::string spilledPath = folder / "spilled";
    {
        platform::FileDescriptor fd(
            ::open(spilledPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd);
        // One encoder for each of the two threads, plus six blocks of buffers. With room for the
        // twelve noise blocks they could wait in memory, and nothing would need to spill.
        const std::uint64_t budget =
            2 * archive_detail::ChunkCompressor::encoderMemory() + 6 * block;
        BlockStreamWriter writer(fd.get(), block, 2, std::nullopt, budget);
        writer.spillInto(folder.path());
        for (std::size_t at = 0; at < data.size(); at += block) {
            writer.write(std::span(data).subspan(at, std::min(block, data.size() - at)));
        }
        writer.close();
        // Without this, the comparison below would also pass on a run that never used the spill
        // file.
        EXPECT_GT(writer.blocksSpilled(), 0U);
    }
    EXPECT_EQ(testing::readBytes(spilledPath), testing::readBytes(oneThread));
    EXPECT_EQ(readStream(spilledPath, 4), data);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"one", "spilled"}));
}

// A small input is compressed on the caller's thread; it reads back the same.
TEST(ArchiveBlockStream, ASmallInputRoundTrips) {
    TemporaryFolder folder;
    const std::string path = folder / "stream";
    Bytes data = textBytes(3 * 1024 * 1024);
    const Bytes noise = randomBytes(1024 * 1024, 9);
    data.insert(data.end(), noise.begin(), noise.end());
    {
        platform::FileDescriptor fd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd);
        BlockStreamWriter writer(fd.get(), archiveBlockSize, 0, data.size());
        writer.write(data);
        writer.close();
    }
    EXPECT_EQ(readStream(path, 0), data);
    // The limit is 2 MiB + 1 MiB = 3 MiB for 4 MiB of input that fits in one block. A block stored
    // raw because of its noisy end would fail here.
    EXPECT_LT(testing::readBytes(path).size(), data.size() / 2 + 1024 * 1024);
}

TEST(ArchiveBlockStream, TheDefaultBlockIsEightMebibytes) {
    TemporaryFolder folder;
    const std::string path = folder / "stream";
    const Bytes data(archiveBlockSize + 5, 'a');
    writeStream(path, data, archiveBlockSize, 0, 1 << 20);
    const auto chunks = chunksOf(testing::readBytes(path));
    ASSERT_EQ(chunks.size(), 2U);
    // Written out as a number, so that a change of archiveBlockSize fails here instead of moving
    // the expectation with it.
    EXPECT_EQ(chunks[0].first, 8388608U);
    EXPECT_EQ(chunks[1].first, 5U);
    EXPECT_EQ(readStream(path, 0), data);
}

// An xz stream whose block asks for a 4 GiB dictionary.
Bytes hugeDictionaryChunk(const Bytes& data) {
    Bytes xz = xzOf(data);
    const std::size_t header = 12; // stream header; the block header follows
    const std::size_t headerSize = (static_cast<std::size_t>(xz[header]) + 1) * 4;
    // Block flags, then the sizes this encoder states, as variable-length numbers.
    std::size_t at = header + 2;
    const auto skipNumber = [&] {
        while ((xz.at(at++) & 0x80) != 0) {
        }
    };
    // Flag 0x40 announces a compressed size and 0x80 an uncompressed one, stored in that order;
    // the filter's bytes come after those present.
    if ((xz[header + 1] & 0x40) != 0) {
        skipNumber();
    }
    if ((xz[header + 1] & 0x80) != 0) {
        skipNumber();
    }
    EXPECT_EQ(xz.at(at), 0x21); // the LZMA2 filter with one property byte
    EXPECT_EQ(xz.at(at + 1), 1);
    xz.at(at + 2) = 40; // dictionary code 40: 4 GiB - 1
    // The block header ends in a little-endian CRC32 of the bytes before it. With the old sum the
    // chunk would be refused as damaged before its dictionary size mattered.
    const std::uint32_t crc = lzma_crc32(xz.data() + header, headerSize - 4, 0);
    for (std::size_t index = 0; index < 4; ++index) {
        xz[header + headerSize - 4 + index] = static_cast<std::uint8_t>(crc >> (8 * index));
    }
    return xz;
}

// The reason is a part of the text reason() must contain, so a stream refused for some other cause
// still fails its case.
struct HostileStream {
    const char* name;
    Bytes file;
    const char* reason;
};

std::vector<HostileStream> hostileStreams() {
    const Bytes text = textBytes(1000);
    const Bytes xz = xzOf(text);
    Bytes truncatedPayload = testing::craftedStream(4096, {{1000, xz.size(), xz}});
    truncatedPayload.resize(truncatedPayload.size() - 3);
    Bytes truncatedHeader = testing::craftedStream(4096, {{1000, xz.size(), xz}});
    truncatedHeader.insert(truncatedHeader.end(), {0, 0, 0, 0, 0, 0, 1});
    Bytes trailing = xz;
    trailing.push_back(0);
    // The cases stay close to what is allowed, so that the intended check is the one that answers:
    // 999 and 1001 enclose the 1000 bytes the payload really decodes to, and 4097 is one byte over
    // its block. Noise of 500 bytes stated as 1000 is taken for xz, since the sizes differ.
    return {
        {"other magic", Bytes{'p', 'b', 'z', 'e', 0, 0, 0, 0, 0, 0x80, 0, 0}, "not an LZMA block"},
        {"empty file", Bytes{}, "not an LZMA block"},
        {"block size 0", testing::craftedStream(0, {}), "block size of 0"},
        {"block above 64 MiB", testing::craftedStream((64ULL << 20) + 1, {}), "block size of"},
        {"chunk above its block size", testing::craftedStream(4096, {{4097, 4097, Bytes(4097, 1)}}),
         "outside the block"},
        {"chunk of zero bytes", testing::craftedStream(4096, {{0, 0, {}}}), "outside the block"},
        {"stored size that lies",
         testing::craftedStream(archiveBlockSize, {{1000, 1ULL << 62, {}}}), "stored size"},
        {"truncated chunk", truncatedPayload, "ends inside a chunk"},
        {"truncated chunk header", truncatedHeader, "inside a chunk header"},
        {"huge dictionary",
         testing::craftedStream(
             4096, {{1000, hugeDictionaryChunk(text).size(), hugeDictionaryChunk(text)}}),
         "decoder memory"},
        {"decodes to more than stated", testing::craftedStream(4096, {{999, xz.size(), xz}}),
         "more than its stated size"},
        {"decodes to less than stated", testing::craftedStream(4096, {{1001, xz.size(), xz}}),
         "fewer bytes"},
        {"bytes after the xz stream",
         testing::craftedStream(4096, {{1000, trailing.size(), trailing}}), "after its xz"},
        {"not xz", testing::craftedStream(4096, {{1000, 500, randomBytes(500, 9)}}),
         "not an xz stream"},
    };
}

TEST(ArchiveBlockStream, RefusesHostileStreamsWithoutAllocatingWhatTheyState) {
    TemporaryFolder folder;
    for (const auto& hostile : hostileStreams()) {
        for (const unsigned threads : {1U, 3U}) {
            const std::string path = folder / "hostile";
            testing::writeBytes(path, hostile.file);
            try {
                readStream(path, threads);
                ADD_FAILURE() << hostile.name << " was read";
            } catch (const ZrkArchive::ArchiveFormatError& error) {
                EXPECT_STREQ(error.what(), "The archive cannot be read.") << hostile.name;
                EXPECT_NE(error.reason().find(hostile.reason), std::string::npos)
                    << hostile.name << ": " << error.reason();
            }
        }
    }
}

TEST(ArchiveBlockStream, DeliversTheGoodChunksBeforeReportingDamageFurtherOn) {
    TemporaryFolder folder;
    const Bytes text = textBytes(1000);
    const Bytes file =
        testing::craftedStream(4096, {{1000, 1000, text}, {1000, 500, randomBytes(500, 1)}});
    const std::string path = folder / "stream";
    testing::writeBytes(path, file);
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    BlockStreamReader reader(fd.get(), 4);
    Bytes first(1000);
    EXPECT_TRUE(reader.readExact(first));
    EXPECT_EQ(first, text);
    // With four threads the damage may be found before the first chunk is handed out, but it has
    // to wait its turn: the error comes only when reading gets that far.
    EXPECT_THROW(reader.next(10), ZrkArchive::ArchiveFormatError);
}

} // namespace
} // namespace orvane
