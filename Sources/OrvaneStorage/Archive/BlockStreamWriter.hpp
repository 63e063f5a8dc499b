#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The outer layer of an archive file: the magic "pbzx", the block size as a 64-bit big-endian
// number, then one chunk per block of the byte stream: its raw size and its stored size, each
// 64-bit big-endian, then the stored bytes. A chunk whose stored size equals its raw size is
// the raw bytes; any other is one xz stream. The stream ends with the file.
namespace orvane {

namespace archive_detail {
class ChunkSpill;
class WorkerPool;
struct StoredChunk;
} // namespace archive_detail

inline constexpr std::size_t archiveBlockSize = 8 * 1024 * 1024;

// Compresses a byte stream block by block into a file descriptor it does not own. Each block
// is compressed on its own, so blocks are compressed on several threads at once and written
// in order. The threads and their memory follow the input: no more threads than blocks, blocks
// compressed ahead of the one written next as far as the memory budget holds them, and an input
// known to be small is compressed on the caller's thread.
class BlockStreamWriter {
public:
    // An input below this is small: its compression stays within 64 MiB.
    static constexpr std::uint64_t smallInput = 64ULL * 1024 * 1024;
    // What the compressing threads may hold together: below the 492 MiB packing once took
    // with six threads and a 4 MiB dictionary.
    static constexpr std::uint64_t memoryBudget = 448ULL * 1024 * 1024;

    // Threads at most: one per processor, as many as fit the budget when each holds an
    // encoder, its block and as much output, beside the block being filled and one waiting.
    static unsigned mostThreads(std::size_t blockSize = archiveBlockSize);

    // Writes the stream's prefix. `threadCount` 0 chooses by `expectedBytes` (the length of the
    // stream, when the caller knows it) and the processors; 1 compresses on the caller's
    // thread. `budget` bounds what the blocks and encoders hold together (tests make it small).
    // Throws std::system_error when the write fails.
    explicit BlockStreamWriter(int fd, std::size_t blockSize = archiveBlockSize,
                               unsigned threadCount = 0,
                               std::optional<std::uint64_t> expectedBytes = std::nullopt,
                               std::uint64_t budget = memoryBudget);
    BlockStreamWriter(const BlockStreamWriter&) = delete;
    BlockStreamWriter& operator=(const BlockStreamWriter&) = delete;
    // Without close, abandons what was not written yet.
    ~BlockStreamWriter();

    // Throws std::system_error when a write to the file fails, std::runtime_error when the
    // compressor fails; the writer is then unusable.
    void write(std::span<const std::uint8_t> bytes);
    // Compresses and writes the last block and everything still waiting. Same errors.
    void close();
    // Blocks compressed ahead that the budget cannot hold while an earlier one still
    // compresses wait in an unnamed file in `folder` instead of holding up the threads, as
    // long as the volume keeps room for the whole input beside them.
    void spillInto(const std::string& folder);

    std::uint64_t bytesIn() const { return bytesIn_; }
    unsigned threads() const { return threads_; }
    std::size_t blocksSpilled() const { return spilled_; }

private:
    class Compressors;
    struct Waiting;

    void submitBlock();
    bool spillReady();
    std::size_t heldInMemory() const;
    bool oldestReady() const;
    void writeOldest();
    void writeAll(std::span<const std::uint8_t> bytes);

    int fd_;
    std::size_t blockSize_;
    unsigned threads_ = 1;
    std::size_t maximumWaiting_;
    std::vector<std::uint8_t> block_;
    std::optional<std::uint64_t> expectedBytes_;
    std::unique_ptr<Compressors> compressors_;
    std::unique_ptr<archive_detail::WorkerPool> workers_;
    std::deque<Waiting> waiting_;
    std::unique_ptr<archive_detail::ChunkSpill> spill_;
    std::size_t spilled_ = 0;
    std::uint64_t bytesIn_ = 0;
    bool closed_ = false;
};

} // namespace orvane
