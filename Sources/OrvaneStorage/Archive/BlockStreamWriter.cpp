#include "OrvaneStorage/Archive/BlockStreamWriter.hpp"

#include "OrvaneStorage/Archive/Internal/BlockStreamFormat.hpp"
#include "OrvaneStorage/Archive/Internal/LZMAChunk.hpp"
#include "OrvaneStorage/Archive/Internal/WorkerPool.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace orvane {

using archive_detail::StoredChunk;

namespace {

unsigned threadsFor(unsigned requested) {
    if (requested != 0) {
        return requested;
    }
    // Each encoder holds about 100 MiB; more than eight gain little on one output file.
    return std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
}

} // namespace

BlockStreamWriter::BlockStreamWriter(int fd, std::size_t blockSize, unsigned threadCount)
    : fd_(fd), blockSize_(blockSize) {
    const unsigned threads = threadsFor(threadCount);
    maximumWaiting_ = threads > 1 ? 2 * threads : 0;
    if (threads > 1) {
        workers_ = std::make_unique<archive_detail::WorkerPool>(threads, "orvane.xz");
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
    auto block = std::make_shared<std::vector<std::uint8_t>>(std::move(block_));
    block_ = std::vector<std::uint8_t>();
    block_.reserve(blockSize_);
    const std::size_t rawSize = block->size();
    if (!workers_) {
        std::promise<StoredChunk> done;
        done.set_value(archive_detail::compressChunk(*block));
        waiting_.emplace_back(rawSize, done.get_future());
        writeOldest();
        return;
    }
    waiting_.emplace_back(
        rawSize, workers_->submit([block] { return archive_detail::compressChunk(*block); }));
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
