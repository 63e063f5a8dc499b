/*
 * Turns a block stream file back into the bytes it was made of. The constructor checks the prefix
 * and starts worker threads when more than one is wanted. next and readExact hand out bytes of the
 * current block; when it is used up, fillCurrent tops up a queue of futures through readNextChunk
 * and takes the oldest, so blocks come out in file order however the threads finish. Errors travel
 * in the same queue and surface at their place in the stream.
 */
#include "OrvaneStorage/Archive/BlockStreamReader.hpp"

#include "OrvaneStorage/Archive/ArchiveError.hpp"
#include "OrvaneStorage/Archive/Internal/BlockStreamFormat.hpp"
#include "OrvaneStorage/Archive/Internal/LZMAChunk.hpp"
#include "OrvaneStorage/Archive/Internal/WorkerPool.hpp"
#include "Platform/FullIO.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace orvane {

using ZrkArchive::ArchiveFormatError;

namespace {

// Bytes read into `out` until it is full or the file ends. Throws ArchiveFormatError when
// the file cannot be read.
std::size_t readFully(int fd, std::span<std::uint8_t> out) {
    const ssize_t count = platform::FullIO::read(fd, out.data(), out.size());
    if (count < 0) {
        throw ArchiveFormatError("the file cannot be read: " +
                                 std::system_category().message(errno));
    }
    return static_cast<std::size_t>(count);
}

} // namespace

BlockStreamReader::BlockStreamReader(int fd, unsigned threadCount) : fd_(fd) {
    std::array<std::uint8_t, archive_detail::blockStreamPrefixSize> prefix{};
    if (readFully(fd_, prefix) != prefix.size() ||
        !std::equal(archive_detail::blockStreamMagic.begin(),
                    archive_detail::blockStreamMagic.end(), prefix.begin())) {
        throw ArchiveFormatError("the file is not an LZMA block stream");
    }
    blockSize_ =
        archive_detail::getBigEndian(std::span<const std::uint8_t, 8>(prefix.data() + 4, 8));
    // The chunk checks in readNextChunk lean on this limit, so zero or a huge value must stop
    // here.
    if (blockSize_ == 0 || blockSize_ > archive_detail::largestBlockSize) {
        throw ArchiveFormatError("the stream states a block size of " + std::to_string(blockSize_) +
                                 " bytes");
    }
    // Each thread holds a decoder's dictionary and a decoded block, about 17 MiB; four keep
    // ahead of the caller, who digests and writes every byte.
    const unsigned threads =
        threadCount != 0 ? threadCount : std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    // With one thread readAhead_ stays 0: fillCurrent then queues a single chunk and readNextChunk
    // decodes it on the caller's thread. With 4 threads up to 5 chunks are queued.
    if (threads > 1) {
        // Enough to keep every thread busy while the caller takes the oldest.
        readAhead_ = threads + 1;
        workers_ = std::make_unique<archive_detail::WorkerPool>(threads, "orvane.unxz");
    }
}

// Jobs own their input and never touch the reader, so their futures can be dropped before the pool
// ends.
BlockStreamReader::~BlockStreamReader() {
    waiting_.clear();
    workers_.reset();
}

// The span points into current_, which the next fill replaces. A piece never crosses a block: with
// 10 bytes left and a `maximum` of 100 it has 10. A `maximum` of 0 also gives an empty span, so
// empty means the end only for a positive one.
std::span<const std::uint8_t> BlockStreamReader::next(std::size_t maximum) {
    if (position_ == current_.size() && !fillCurrent()) {
        return {};
    }
    const std::size_t count = std::min(maximum, current_.size() - position_);
    const std::span<const std::uint8_t> piece(current_.data() + position_, count);
    position_ += count;
    return piece;
}

bool BlockStreamReader::readExact(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    // Each request is for at least one byte, so an empty piece is the real end; an empty `out`
    // skips the loop and gives true.
    while (filled < out.size()) {
        const auto piece = next(out.size() - filled);
        if (piece.empty()) {
            if (filled == 0) {
                return false;
            }
            throw ArchiveFormatError("the stream ends inside an entry");
        }
        std::copy(piece.begin(), piece.end(), out.begin() + static_cast<std::ptrdiff_t>(filled));
        filled += piece.size();
    }
    return true;
}

bool BlockStreamReader::fillCurrent() {
    while (waiting_.size() < std::max<std::size_t>(readAhead_, 1)) {
        try {
            if (!readNextChunk()) {
                break;
            }
        } catch (...) {
            // Damage further on is reported when the stream reaches it, after the good chunks.
            std::promise<std::vector<std::uint8_t>> failed;
            failed.set_exception(std::current_exception());
            waiting_.push_back(failed.get_future());
            fileEnded_ = true;
            break;
        }
    }
    if (waiting_.empty()) {
        return false;
    }
    auto future = std::move(waiting_.front());
    waiting_.pop_front();
    // Waits for the decoder if it is still busy, and rethrows what the reading or decoding of this
    // chunk failed with.
    current_ = future.get();
    position_ = 0;
    return true;
}

bool BlockStreamReader::readNextChunk() {
    if (fileEnded_) {
        return false;
    }
    std::array<std::uint8_t, archive_detail::chunkPrefixSize> sizes{};
    const std::size_t got = readFully(fd_, sizes);
    // Only here, between two chunks, may the file end; a partial header or body throws.
    if (got == 0) {
        fileEnded_ = true;
        return false;
    }
    if (got != sizes.size()) {
        throw ArchiveFormatError("the stream ends inside a chunk header");
    }
    const std::uint64_t rawSize =
        archive_detail::getBigEndian(std::span<const std::uint8_t, 8>(sizes.data(), 8));
    const std::uint64_t storedSize =
        archive_detail::getBigEndian(std::span<const std::uint8_t, 8>(sizes.data() + 8, 8));
    // Both sizes are checked before the buffer is allocated, since they come straight from the
    // file.
    if (rawSize == 0 || rawSize > blockSize_) {
        throw ArchiveFormatError("a chunk states a raw size of " + std::to_string(rawSize) +
                                 " bytes, outside the block size");
    }
    const auto raw = static_cast<std::size_t>(rawSize);
    if (storedSize == 0 || storedSize > archive_detail::storedSizeBound(raw)) {
        throw ArchiveFormatError("a chunk states a stored size of " + std::to_string(storedSize) +
                                 " bytes for " + std::to_string(rawSize) + " raw bytes");
    }
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(storedSize));
    if (readFully(fd_, stored) != stored.size()) {
        throw ArchiveFormatError("the stream ends inside a chunk");
    }
    // Equal sizes mark a block stored raw: it needs no decoder, but still queues behind the
    // earlier chunks.
    if (storedSize == rawSize) {
        std::promise<std::vector<std::uint8_t>> done;
        done.set_value(std::move(stored));
        waiting_.push_back(done.get_future());
    } else if (workers_) {
        auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(stored));
        waiting_.push_back(workers_->submit(
            [shared, raw] { return archive_detail::decompressChunk(*shared, raw); }));
    } else {
        std::promise<std::vector<std::uint8_t>> done;
        // A failure goes into the future, so the caller meets it just as one from a worker thread.
        try {
            done.set_value(archive_detail::decompressChunk(stored, raw));
        } catch (...) {
            done.set_exception(std::current_exception());
        }
        waiting_.push_back(done.get_future());
    }
    return true;
}

} // namespace orvane
