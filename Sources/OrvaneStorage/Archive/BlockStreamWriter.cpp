#include "OrvaneStorage/Archive/BlockStreamWriter.hpp"

#include "OrvaneStorage/Archive/Internal/BlockStreamFormat.hpp"
#include "OrvaneStorage/Archive/Internal/LZMAChunk.hpp"
#include "OrvaneStorage/Archive/Internal/WorkerPool.hpp"

#include <algorithm>
#include <cerrno>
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

// One compressor per thread that compresses, made when first needed and kept for the stream.
class BlockStreamWriter::Compressors {
public:
    StoredChunk compress(std::span<const std::uint8_t> block) {
        std::unique_ptr<archive_detail::ChunkCompressor> compressor;
        {
            std::lock_guard guard(lock_);
            if (!idle_.empty()) {
                compressor = std::move(idle_.back());
                idle_.pop_back();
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

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<archive_detail::ChunkCompressor>> idle_;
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
                                     std::optional<std::uint64_t> expectedBytes)
    : fd_(fd), blockSize_(blockSize), threads_(threadsFor(threadCount, blockSize, expectedBytes)),
      compressors_(std::make_unique<Compressors>()) {
    // Each thread compresses one block while at most one more waits to start.
    maximumWaiting_ = threads_ > 1 ? threads_ + 1 : 0;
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
        waiting_.emplace_back(rawSize, done.get_future());
        writeOldest();
        return;
    }
    auto block = std::make_shared<std::vector<std::uint8_t>>(std::move(block_));
    block_ = std::vector<std::uint8_t>();
    block_.reserve(blockSize_);
    waiting_.emplace_back(rawSize, workers_->submit([block, compressors = compressors_.get()] {
        StoredChunk stored = compressors->compress(*block);
        if (stored.raw) {
            // Nothing else holds the block any more: it is stored as it is, without a copy.
            stored.bytes = std::move(*block);
        }
        return stored;
    }));
    while (waiting_.size() > maximumWaiting_) {
        writeOldest();
    }
}

void BlockStreamWriter::writeOldest() {
    auto [rawSize, future] = std::move(waiting_.front());
    waiting_.pop_front();
    const StoredChunk stored = future.get();
    std::vector<std::uint8_t> sizes;
    archive_detail::putBigEndian(sizes, rawSize);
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
