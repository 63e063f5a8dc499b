#pragma once

#include "OrvaneStorage/Archive/Internal/ExtentMap.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane::ZrkArchive {

// Writes a file's data from its start, leaving every whole block of zeros (of the file
// system's block size, at a block boundary) as a hole, so that a file that had holes takes no
// more space than it did and any other file no more than its data. Data that comes with a map
// of its extents is written exactly there, so the file gets the holes it had.
// Where the file system will not grow a file past its end (FAT through fusefat refuses a write
// beyond it and every change of length by ftruncate but a shrink), the zeros are written.
// Invariant: everything appended before the last block boundary is on its way to the file;
// the bytes after it wait in `pending_` until the block is full or the writer finishes.
class SparseFileWriter {
public:
    // `fd` is an open, empty regular file; it must outlive the writer.
    explicit SparseFileWriter(int fd);

    // From now on the data appended is the bytes of `map`'s extents of a file of `size` bytes,
    // written where they belong and nowhere else; call before the first append.
    void placeByMap(archive_detail::ExtentMap map, std::uint64_t size);

    // Both give false with errno set when the file cannot be written (or, with a map, when the
    // data runs past its extents).
    bool append(std::span<const std::uint8_t> bytes);
    // Writes what waits and sets the file's length to everything appended.
    bool finish();

private:
    bool writeBlocks(std::span<const std::uint8_t> blocks);
    // Writes `bytes` at `offset`, the zeros before them too where no hole can be left.
    bool writeAt(std::span<const std::uint8_t> bytes, std::uint64_t offset);
    // Gives the file `length` bytes, the last ones zeros.
    bool extendTo(std::uint64_t length);
    bool writeZeros(std::uint64_t from, std::uint64_t to);

    int fd_;
    std::size_t blockSize_;
    // Where the next whole block goes: a multiple of the block size.
    std::uint64_t blocksEnd_ = 0;
    std::vector<std::uint8_t> pending_;
    std::optional<archive_detail::ExtentCursor> placement_;
    std::uint64_t mappedSize_ = 0;
    // The file's length: how far the writes so far reached.
    std::uint64_t fileEnd_ = 0;
};

} // namespace orvane::ZrkArchive
