#pragma once

#include "OrvaneStorage/Archive/ArchiveHeader.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace orvane {

class BlockStreamReader;

// Reads entries from a block stream: each header, then its blobs in pieces. Blob bytes are
// handed on as they come and never gathered, whatever size a header states. Damage and a
// stream that ends inside an entry throw ArchiveFormatError.
class ArchiveDecoder {
public:
    struct BlobPiece {
        FieldKey key;
        std::span<const std::uint8_t> bytes;
    };

    explicit ArchiveDecoder(BlockStreamReader& input) : input_(input) {}

    // The next entry's header, after skipping what is left of the current entry's blobs;
    // none when the stream ends cleanly between entries.
    std::optional<ArchiveHeader> readHeader();
    // The next piece of the current entry's blobs (at most `maximum` bytes, valid until the
    // next call), in header order; none when they are all read.
    std::optional<BlobPiece> readBlobPiece(std::size_t maximum = 1024 * 1024);

private:
    BlockStreamReader& input_;
    std::vector<std::pair<FieldKey, std::uint64_t>> blobs_;
    std::size_t blobIndex_ = 0;
};

} // namespace orvane
