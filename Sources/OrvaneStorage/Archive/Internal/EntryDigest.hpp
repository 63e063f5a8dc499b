#pragma once

#include "OrvaneStorage/Archive/ArchiveHeader.hpp"
#include "OrvaneStorage/Archive/Internal/Sha256Digest.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane::archive_detail {

// One digest over everything an archive entry states: its encoded header, then the bytes of
// its blobs in order. A file's data is left out when the header carries its SHA-256 ("SH2"),
// which already stands for it; the data is counted where no header digest does. Piece
// boundaries do not matter, so an entry digested while it is written and again while it is
// read back gives the same digest exactly when the two say the same.
class EntryDigest {
public:
    using Value = std::array<std::uint8_t, 32>;

    void begin(const ArchiveHeader& header);
    void add(FieldKey key, std::span<const std::uint8_t> bytes);
    Value finish() { return hasher_.finish(); }

private:
    Sha256Digest hasher_;
    bool countsData_ = true;
};

// The digests of the entries the encoder wrote, in the order written.
class PackedEntries {
public:
    void begin(const ArchiveHeader& header);
    void add(FieldKey key, std::span<const std::uint8_t> bytes) { current_.add(key, bytes); }
    // Ends the last entry; called when the archive is closed.
    void close();

    const std::vector<EntryDigest::Value>& digests() const { return digests_; }

private:
    EntryDigest current_;
    bool open_ = false;
    std::vector<EntryDigest::Value> digests_;
};

} // namespace orvane::archive_detail
