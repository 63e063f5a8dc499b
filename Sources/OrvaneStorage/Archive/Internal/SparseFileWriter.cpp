/*
 * Writes a file's data and leaves holes where it can. Without a map, append cuts the data into
 * blocks, keeps an unfinished block in `pending_` and skips blocks of zeros; with a map, the map
 * decides where each part goes. `blocksEnd_` is how far whole blocks have been taken in,
 * `fileEnd_` how far the file reaches, and skipped zeros let the first run ahead of the second.
 * finish must come last, since it writes the remainder and gives the file its full length.
 */
#include "OrvaneStorage/Archive/Internal/SparseFileWriter.hpp"

#include "Platform/FullIO.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::ZrkArchive {

namespace {

constexpr std::size_t usualBlockSize = 4096;
constexpr std::size_t largestBlockSize = 1024 * 1024;

bool isAllZero(std::span<const std::uint8_t> bytes) {
    // Comparing the bytes with themselves shifted by one shows that each equals its neighbour, so
    // a zero in front means zeros throughout; 0 0 5 fails where the second 0 meets the 5.
    return bytes.empty() || (bytes.front() == 0 &&
                             std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

// The answers of a file system that keeps no holes to a write beyond the end or a growth.
bool refusesGrowth(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

} // namespace

SparseFileWriter::SparseFileWriter(int fd) : fd_(fd), blockSize_(usualBlockSize) {
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_blksize >= 512 &&
        static_cast<std::size_t>(status.st_blksize) <= largestBlockSize) {
        blockSize_ = static_cast<std::size_t>(status.st_blksize);
    }
    pending_.reserve(blockSize_);
}

void SparseFileWriter::placeByMap(archive_detail::ExtentMap map, std::uint64_t size) {
    placement_.emplace(std::move(map));
    mappedSize_ = size;
    // append no longer uses this buffer once there is a map. Bytes already gathered in it are
    // dropped, so the map has to be set before the first append.
    pending_ = std::vector<std::uint8_t>();
}

bool SparseFileWriter::append(std::span<const std::uint8_t> bytes) {
    if (placement_) {
        // Cleared so that a false answer with no failed call behind it can be told apart and
        // reported as EINVAL.
        errno = 0;
        const bool placed = placement_->place(
            bytes, [this](std::uint64_t offset, std::span<const std::uint8_t> part) {
                return writeAt(part, offset);
            });
        if (!placed && errno == 0) {
            errno = EINVAL;
        }
        return placed;
    }
    if (!pending_.empty()) {
        // With 4096-byte blocks, 1000 bytes pending and 10000 arriving, 3096 complete the pending
        // block, 4096 go out as a whole block and 2808 become the new pending bytes.
        const std::size_t taken = std::min(blockSize_ - pending_.size(), bytes.size());
        pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<long>(taken));
        bytes = bytes.subspan(taken);
        if (pending_.size() < blockSize_) {
            return true;
        }
        if (!writeBlocks(pending_)) {
            return false;
        }
        pending_.clear();
    }
    const std::size_t whole = bytes.size() - bytes.size() % blockSize_;
    if (!writeBlocks(bytes.first(whole))) {
        return false;
    }
    pending_.assign(bytes.begin() + static_cast<long>(whole), bytes.end());
    return true;
}

bool SparseFileWriter::finish() {
    if (placement_) {
        return extendTo(mappedSize_);
    }
    // A tail of zeros is not written; extendTo below supplies its length.
    if (!isAllZero(pending_) && !writeAt(pending_, blocksEnd_)) {
        return false;
    }
    const std::uint64_t length = blocksEnd_ + pending_.size();
    pending_.clear();
    return extendTo(length);
}

bool SparseFileWriter::writeAt(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    if (bytes.empty()) {
        return true;
    }
    if (!platform::FullIO::writeAt(fd_, bytes.data(), bytes.size(), offset)) {
        // A gap before `offset` may be what the file system refused, so it is filled with zeros
        // and the write tried once more. At or before `fileEnd_` there is no gap, and the error
        // stands.
        if (offset <= fileEnd_ || !refusesGrowth(errno) || !writeZeros(fileEnd_, offset) ||
            !platform::FullIO::writeAt(fd_, bytes.data(), bytes.size(), offset)) {
            return false;
        }
    }
    fileEnd_ = std::max(fileEnd_, offset + bytes.size());
    return true;
}

bool SparseFileWriter::extendTo(std::uint64_t length) {
    if (length <= fileEnd_) {
        return true; // already as long: fusefat refuses even an ftruncate that changes nothing
    }
    if (::ftruncate(fd_, static_cast<off_t>(length)) == 0) {
        fileEnd_ = length;
        return true;
    }
    return refusesGrowth(errno) && writeZeros(fileEnd_, length);
}

bool SparseFileWriter::writeZeros(std::uint64_t from, std::uint64_t to) {
    static constexpr std::size_t pieceSize = 64 * 1024;
    // Both callers make sure that `to` lies beyond `from`; otherwise the unsigned difference would
    // wrap.
    const std::vector<std::uint8_t> zeros(
        static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, to - from)));
    for (std::uint64_t at = from; at < to;) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), to - at));
        if (!platform::FullIO::writeAt(fd_, zeros.data(), count, at)) {
            return false;
        }
        at += count;
    }
    fileEnd_ = std::max(fileEnd_, to);
    return true;
}

// Each run of blocks with data in one write; the zero blocks between them are skipped.
bool SparseFileWriter::writeBlocks(std::span<const std::uint8_t> blocks) {
    std::size_t runStart = 0;
    std::size_t at = 0;
    for (; at < blocks.size(); at += blockSize_) {
        if (!isAllZero(blocks.subspan(at, blockSize_))) {
            continue;
        }
        // For data, data, zero, data in 4096-byte blocks, the zero block at 8192 sends out the
        // first 8192 bytes and moves `runStart` to 12288; the last block is written after the
        // loop. The length must be a multiple of `blockSize_`.
        if (at > runStart &&
            !writeAt(blocks.subspan(runStart, at - runStart), blocksEnd_ + runStart)) {
            return false;
        }
        runStart = at + blockSize_;
    }
    if (at > runStart && !writeAt(blocks.subspan(runStart, at - runStart), blocksEnd_ + runStart)) {
        return false;
    }
    // Counts the skipped zero blocks too, so that later data lands at its true offset.
    blocksEnd_ += blocks.size();
    return true;
}

} // namespace orvane::ZrkArchive
