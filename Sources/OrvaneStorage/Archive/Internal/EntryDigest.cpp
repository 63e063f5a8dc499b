/*
 * Hashes the header and blobs of each archive entry into one digest and collects the digests in
 * order.
 */
#include "OrvaneStorage/Archive/Internal/EntryDigest.hpp"

namespace orvane::archive_detail {

void EntryDigest::begin(const ArchiveHeader& header) {
    hasher_.restart();
    hasher_.add(header.encoded());
    countsData_ = header.field(FieldKeys::SH2) == nullptr;
}

void EntryDigest::add(FieldKey key, std::span<const std::uint8_t> bytes) {
    if (key != FieldKeys::DAT || countsData_) {
        hasher_.add(bytes);
    }
}

void PackedEntries::begin(const ArchiveHeader& header) {
    // The next header is what ends the entry before it; open_ keeps the first begin and a repeated
    // close from adding a digest.
    close();
    current_.begin(header);
    open_ = true;
}

void PackedEntries::close() {
    if (open_) {
        digests_.push_back(current_.finish());
        open_ = false;
    }
}

} // namespace orvane::archive_detail
