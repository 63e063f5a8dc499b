#include "OrvaneStorage/Archive/BlockStreamWriter.hpp"

#include "OrvaneStorage/Archive/Internal/BlockStreamFormat.hpp"
#include "OrvaneStorage/Archive/Internal/ChunkSpill.hpp"
#include "OrvaneStorage/Archive/Internal/LZMAChunk.hpp"
#include "OrvaneStorage/Archive/Internal/WorkerPool.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace orvane {

using archive_detail::StoredChunk;

namespace {

unsigned threadsFor(unsigned requested, std::size_t blockSize,
                    std::optional<std::uint64_t> expected) {
    if (requested != 0) {
        return requested;
    }
    if (expected && *expected < BlockStreamWriter::smallInput) {
        return 1;
    }
    unsigned threads = BlockStreamWriter::mostThreads(blockSize);
    if (expected) {
        // A thread for a block that never fills would only hold memory.
        const std::uint64_t blocks = (*expected + blockSize - 1) / blockSize;
        threads = static_cast<unsigned>(std::clamp<std::uint64_t>(blocks, 1, threads));
    }
    return threads;
}

} // namespace

// The compressors of the stream's threads, and the memory its blocks hold. A block being
// compressed counts its input and as much output, a compressed one waiting for its turn what it
// stores, and each encoder its size, with an encoder for every block being compressed; a block
// moved to the spill file counts nothing.
class BlockStreamWriter::Compressors {
public:
    Compressors(std::uint64_t blockSize, std::uint64_t encoderSize, std::uint64_t budget)
        : blockSize_(blockSize), encoderSize_(encoderSize), budget_(budget) {}

    // Whether one more block fits the budget beside those held and the one filled next.
    bool roomForAnother() {
        std::lock_guard guard(lock_);
        const std::uint64_t compressing = pending_ + 1;
        const std::uint64_t encoders = std::max<std::uint64_t>(alive_, compressing);
        return encoders * encoderSize_ + compressing * 2 * blockSize_ + storedBytes_ + blockSize_ <=
               budget_;
    }

    void submitted() {
        std::lock_guard guard(lock_);
        ++pending_;
    }

    StoredChunk compress(std::span<const std::uint8_t> block) {
        std::unique_ptr<archive_detail::ChunkCompressor> compressor;
        {
            std::lock_guard guard(lock_);
            if (!idle_.empty()) {
                compressor = std::move(idle_.back());
                idle_.pop_back();
            } else {
                ++alive_;
            }
        }
        if (!compressor) {
            compressor = std::make_unique<archive_detail::ChunkCompressor>();
        }
        StoredChunk stored = compressor->compress(block);
        std::lock_guard guard(lock_);
        idle_.push_back(std::move(compressor));
        return stored;
    }

    // A submitted block now holds only what it stores (nothing when it failed).
    void compressed(std::uint64_t storedBytes) {
        {
            std::lock_guard guard(lock_);
            --pending_;
            storedBytes_ += storedBytes;
            ++completed_;
        }
        completion_.notify_all();
    }

    // How many blocks have been compressed so far.
    std::uint64_t completed() {
        std::lock_guard guard(lock_);
        return completed_;
    }

    // Until more than `seen` blocks have been compressed.
    void awaitCompletionAfter(std::uint64_t seen) {
        std::unique_lock guard(lock_);
        completion_.wait(guard, [&] { return completed_ > seen; });
    }

    void written(std::uint64_t storedBytes) {
        std::lock_guard guard(lock_);
        storedBytes_ -= storedBytes;
    }

private:
    const std::uint64_t blockSize_;
    const std::uint64_t encoderSize_;
    const std::uint64_t budget_;
    std::mutex lock_;
    std::condition_variable completion_;
    std::vector<std::unique_ptr<archive_detail::ChunkCompressor>> idle_;
    std::uint64_t alive_ = 0;
    std::uint64_t pending_ = 0;
    std::uint64_t storedBytes_ = 0;
    std::uint64_t completed_ = 0;
};

// A block given to the threads, until it is written.
struct BlockStreamWriter::Waiting {
    std::size_t rawSize = 0;
    // Until the chunk is taken from the thread that made it.
    std::future<StoredChunk> chunk;
    // Where a chunk taken early waits in the spill file.
    std::optional<archive_detail::ChunkSpill::Range> spilled;
};

unsigned BlockStreamWriter::mostThreads(std::size_t blockSize) {
    const std::uint64_t block = blockSize;
    const std::uint64_t perThread = archive_detail::ChunkCompressor::encoderMemory() + 2 * block;
    const std::uint64_t shared = 2 * block;
    const std::uint64_t fitting =
        memoryBudget > shared + perThread ? (memoryBudget - shared) / perThread : 1;
    const unsigned processors = std::max(std::thread::hardware_concurrency(), 1U);
    return static_cast<unsigned>(std::clamp<std::uint64_t>(fitting, 1, processors));
}

BlockStreamWriter::BlockStreamWriter(int fd, std::size_t blockSize, unsigned threadCount,
                                     std::optional<std::uint64_t> expectedBytes,
                                     std::uint64_t budget)
    : fd_(fd), blockSize_(blockSize), threads_(threadsFor(threadCount, blockSize, expectedBytes)),
      expectedBytes_(expectedBytes),
      compressors_(std::make_unique<Compressors>(
          blockSize, archive_detail::ChunkCompressor::encoderMemory(), budget)) {
    // The budget bounds what waits; this only bounds the bookkeeping of blocks that store
    // next to nothing, such as zeros.
    maximumWaiting_ = threads_ > 1 ? 8 * threads_ : 0;
    if (threads_ > 1) {
        workers_ = std::make_unique<archive_detail::WorkerPool>(threads_, "orvane.xz");
    }
    block_.reserve(blockSize_);
    std::vector<std::uint8_t> prefix(archive_detail::blockStreamMagic.begin(),
                                     archive_detail::blockStreamMagic.end());
    archive_detail::putBigEndian(prefix, blockSize_);
    writeAll(prefix);
}

BlockStreamWriter::~BlockStreamWriter() {
    // The pool drops what has not started and joins; results nobody waits for are discarded.
    waiting_.clear();
    workers_.reset();
}

void BlockStreamWriter::write(std::span<const std::uint8_t> bytes) {
    bytesIn_ += bytes.size();
    while (!bytes.empty()) {
        const std::size_t room = blockSize_ - block_.size();
        const std::size_t taken = std::min(room, bytes.size());
        block_.insert(block_.end(), bytes.begin(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        if (block_.size() == blockSize_) {
            submitBlock();
        }
    }
}

void BlockStreamWriter::close() {
    if (closed_) {
        return;
    }
    if (!block_.empty()) {
        submitBlock();
    }
    while (!waiting_.empty()) {
        writeOldest();
    }
    closed_ = true;
}

void BlockStreamWriter::submitBlock() {
    const std::size_t rawSize = block_.size();
    if (!workers_) {
        // The one block is compressed where it is and its buffer used again.
        std::promise<StoredChunk> done;
        StoredChunk stored = compressors_->compress(block_);
        if (stored.raw) {
            stored.bytes = block_;
        }
        done.set_value(std::move(stored));
        block_.clear();
        waiting_.push_back({rawSize, done.get_future(), std::nullopt});
        writeOldest();
        return;
    }
    // Room for the block: no more blocks in memory than a thread each and one waiting, as the
    // budget holds them. Blocks ready in turn are written first, then blocks ready out of turn
    // go to the spill file, and only then the writing waits for the oldest block. Idle
    // encoders are kept: making them again would leave freed heap behind.
    while (!waiting_.empty()) {
        const bool tooMany = waiting_.size() >= maximumWaiting_;
        const std::uint64_t completed = compressors_->completed();
        if (!tooMany && heldInMemory() <= threads_ && compressors_->roomForAnother()) {
            break;
        }
        if (!tooMany && !oldestReady()) {
            if (spillReady()) {
                continue;
            }
            if (spill_ && waiting_.size() > 1) {
                // A later block that finishes first can go to the spill file.
                compressors_->awaitCompletionAfter(completed);
                continue;
            }
        }
        writeOldest();
    }
    auto block = std::make_shared<std::vector<std::uint8_t>>(std::move(block_));
    block_ = std::vector<std::uint8_t>();
    block_.reserve(blockSize_);
    compressors_->submitted();
    Waiting& submitted = waiting_.emplace_back();
    submitted.rawSize = rawSize;
    submitted.chunk = workers_->submit([block, compressors = compressors_.get()] {
        // Told even when the compression fails, so that nothing waits for it in vain.
        struct Completion {
            Compressors* compressors;
            std::uint64_t storedBytes = 0;
            ~Completion() { compressors->compressed(storedBytes); }
        } completion{compressors};
        StoredChunk stored = compressors->compress(*block);
        if (stored.raw) {
            // Nothing else holds the block any more: it is stored as it is, without a copy.
            stored.bytes = std::move(*block);
        }
        completion.storedBytes = stored.bytes.capacity();
        return stored;
    });
    while (oldestReady()) {
        writeOldest();
    }
}

void BlockStreamWriter::spillInto(const std::string& folder) {
    if (workers_) {
        // The archive may still need as much room as its whole input.
        spill_ = std::make_unique<archive_detail::ChunkSpill>(
            folder, expectedBytes_.value_or(0) + archive_detail::largestBlockSize);
    }
}

bool BlockStreamWriter::oldestReady() const {
    if (waiting_.empty()) {
        return false;
    }
    const Waiting& oldest = waiting_.front();
    return oldest.spilled ||
           oldest.chunk.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::size_t BlockStreamWriter::heldInMemory() const {
    return static_cast<std::size_t>(std::count_if(
        waiting_.begin(), waiting_.end(), [](const Waiting& entry) { return !entry.spilled; }));
}

bool BlockStreamWriter::spillReady() {
    if (!spill_ || waiting_.size() < 2) {
        return false;
    }
    for (auto entry = waiting_.rbegin(); entry + 1 != waiting_.rend(); ++entry) {
        if (entry->spilled ||
            entry->chunk.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            continue;
        }
        StoredChunk stored = entry->chunk.get();
        const auto range = spill_->put(stored.bytes);
        if (!range) {
            std::promise<StoredChunk> kept;
            kept.set_value(std::move(stored));
            entry->chunk = kept.get_future();
            return false;
        }
        entry->spilled = range;
        compressors_->written(stored.bytes.capacity());
        ++spilled_;
        return true;
    }
    return false;
}

void BlockStreamWriter::writeOldest() {
    Waiting oldest = std::move(waiting_.front());
    waiting_.pop_front();
    std::vector<std::uint8_t> sizes;
    archive_detail::putBigEndian(sizes, oldest.rawSize);
    if (oldest.spilled) {
        archive_detail::putBigEndian(sizes, oldest.spilled->size);
        writeAll(sizes);
        spill_->moveTo(fd_, *oldest.spilled);
        return;
    }
    const StoredChunk stored = oldest.chunk.get();
    if (workers_) {
        compressors_->written(stored.bytes.capacity());
    }
    archive_detail::putBigEndian(sizes, stored.bytes.size());
    writeAll(sizes);
    writeAll(stored.bytes);
}

void BlockStreamWriter::writeAll(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "write");
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

} // namespace orvane
