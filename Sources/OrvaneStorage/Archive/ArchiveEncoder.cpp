/*
 * Writes each header and then holds the caller to the blob sizes it declared. writeHeader loads
 * the list of keys and byte counts, writeBlob subtracts from the current one, and close accepts
 * only a list that is used up. The optional digest gets the same header and bytes right after the
 * output.
 */
#include "OrvaneStorage/Archive/ArchiveEncoder.hpp"

#include "OrvaneStorage/Archive/BlockStreamWriter.hpp"
#include "OrvaneStorage/Archive/Internal/EntryDigest.hpp"

#include <stdexcept>

namespace orvane {

void ArchiveEncoder::writeHeader(const ArchiveHeader& header) {
    skipFinishedBlobs();
    if (blobIndex_ < blobs_.size()) {
        throw std::logic_error("an archive entry's data is incomplete");
    }
    const auto bytes = header.encoded();
    output_.write(bytes);
    if (packed_ != nullptr) {
        packed_->begin(header);
    }
    blobs_ = header.blobs();
    blobIndex_ = 0;
    skipFinishedBlobs();
}

void ArchiveEncoder::writeBlob(FieldKey key, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    skipFinishedBlobs();
    // With 10 bytes left, a piece of 11 is refused before anything is written.
    if (blobIndex_ == blobs_.size() || blobs_[blobIndex_].first != key ||
        bytes.size() > blobs_[blobIndex_].second) {
        throw std::logic_error("archive data does not match its entry's header");
    }
    output_.write(bytes);
    if (packed_ != nullptr) {
        packed_->add(key, bytes);
    }
    blobs_[blobIndex_].second -= bytes.size();
    skipFinishedBlobs();
}

void ArchiveEncoder::close() {
    skipFinishedBlobs();
    if (blobIndex_ < blobs_.size()) {
        throw std::logic_error("an archive entry's data is incomplete");
    }
    if (packed_ != nullptr) {
        packed_->close();
    }
    output_.close();
}

// writeBlob ignores empty pieces, so a declared blob of length zero would otherwise leave its
// entry incomplete for good.
void ArchiveEncoder::skipFinishedBlobs() {
    while (blobIndex_ < blobs_.size() && blobs_[blobIndex_].second == 0) {
        ++blobIndex_;
    }
}

} // namespace orvane
