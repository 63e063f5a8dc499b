#pragma once

#include "OrvaneStorage/Archive/ArchiveHeader.hpp"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace orvane {

class BlockStreamWriter;

namespace archive_detail {
class PackedEntries;
}

// Writes entries into a block stream: a header, then the bytes of its blobs in the order the
// header declares them, each exactly as long as declared, in as many pieces as the caller
// likes. Refuses out of order or surplus bytes, so a finished stream always parses.
// With `packed`, each entry written is also digested into it, so the archive can later be
// checked against what was written without reading the originals again.
class ArchiveEncoder {
public:
    explicit ArchiveEncoder(BlockStreamWriter& output,
                            archive_detail::PackedEntries* packed = nullptr)
        : output_(output), packed_(packed) {}

    // Throws std::logic_error when the previous entry's blobs are incomplete,
    // std::length_error for a header too large to encode, and what the output throws.
    void writeHeader(const ArchiveHeader& header);
    // A piece of the current blob, which must be `key`'s. Throws std::logic_error otherwise
    // or when the piece is longer than what remains of the blob.
    void writeBlob(FieldKey key, std::span<const std::uint8_t> bytes);
    // Throws std::logic_error when the last entry's blobs are incomplete; then closes the
    // output.
    void close();

private:
    void skipFinishedBlobs();

    BlockStreamWriter& output_;
    archive_detail::PackedEntries* packed_;
    std::vector<std::pair<FieldKey, std::uint64_t>> blobs_;
    std::size_t blobIndex_ = 0;
};

} // namespace orvane
