#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <span>
#include <vector>

namespace orvane {

namespace archive_detail {
class WorkerPool;
}

// Reads the block stream that BlockStreamWriter writes, from a descriptor it does not own.
// Whatever a file states, no block larger than its stream's block size or 64 MiB is accepted,
// no stored chunk larger than the xz bound of its raw size is read, and every decoder works
// under a memory limit; each violation, damage or a truncated file throws ArchiveFormatError.
// With several threads, the chunks after the current one are decoded ahead, at most one more
// than there are threads; with one, nothing is read before it is asked for.
class BlockStreamReader {
public:
    // Reads and checks the prefix. Throws ArchiveFormatError when the file does not begin
    // with the block stream's magic and a usable block size.
    explicit BlockStreamReader(int fd, unsigned threadCount = 1);
    BlockStreamReader(const BlockStreamReader&) = delete;
    BlockStreamReader& operator=(const BlockStreamReader&) = delete;
    ~BlockStreamReader();

    // Up to `maximum` next bytes of the decoded stream, valid until the next call; empty at
    // the end of the stream.
    std::span<const std::uint8_t> next(std::size_t maximum);
    // Exactly `out.size()` bytes; false when the stream ends before the first byte, and
    // ArchiveFormatError when it ends within them.
    bool readExact(std::span<std::uint8_t> out);

    std::uint64_t blockSize() const { return blockSize_; }

private:
    bool fillCurrent();
    bool readNextChunk();

    int fd_;
    std::uint64_t blockSize_ = 0;
    std::size_t readAhead_ = 0;
    std::unique_ptr<archive_detail::WorkerPool> workers_;
    std::deque<std::future<std::vector<std::uint8_t>>> waiting_;
    std::vector<std::uint8_t> current_;
    std::size_t position_ = 0;
    bool fileEnded_ = false;
};

} // namespace orvane
