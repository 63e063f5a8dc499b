/*
 * Splits a block stream into entries. readHeader takes a fixed prefix, then the fields whose
 * length the prefix gives, and loads the header's blob list; readBlobPiece counts that list down.
 * Both share the list and its index, so a caller may leave blobs unread and simply ask for the
 * next header.
 */
#include "OrvaneStorage/Archive/ArchiveDecoder.hpp"

#include "OrvaneStorage/Archive/ArchiveError.hpp"
#include "OrvaneStorage/Archive/BlockStreamReader.hpp"

#include <algorithm>
#include <array>

namespace orvane {

using ZrkArchive::ArchiveFormatError;

std::optional<ArchiveHeader> ArchiveDecoder::readHeader() {
    // Drains the blobs the caller left, because the next header starts after their last byte.
    while (readBlobPiece()) {
    }
    std::array<std::uint8_t, ArchiveHeader::prefixSize> prefix{};
    if (!input_.readExact(prefix)) {
        return std::nullopt;
    }
    const auto size = ArchiveHeader::sizeFromPrefix(prefix);
    if (!size) {
        throw ArchiveFormatError("an entry does not begin with a header");
    }
    std::vector<std::uint8_t> fields(*size - ArchiveHeader::prefixSize);
    if (!fields.empty() && !input_.readExact(fields)) {
        throw ArchiveFormatError("the stream ends inside an entry");
    }
    auto header = ArchiveHeader::parseFields(fields);
    if (!header) {
        throw ArchiveFormatError("an entry header is damaged");
    }
    blobs_ = header->blobs();
    blobIndex_ = 0;
    return header;
}

std::optional<ArchiveDecoder::BlobPiece> ArchiveDecoder::readBlobPiece(std::size_t maximum) {
    // Empty blobs are stepped over here, since an empty piece is taken below as the stream's end.
    while (blobIndex_ < blobs_.size() && blobs_[blobIndex_].second == 0) {
        ++blobIndex_;
    }
    if (blobIndex_ == blobs_.size()) {
        return std::nullopt;
    }
    auto& [key, remaining] = blobs_[blobIndex_];
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, maximum));
    const auto piece = input_.next(wanted);
    if (piece.empty()) {
        throw ArchiveFormatError("the stream ends inside an entry's data");
    }
    remaining -= piece.size();
    return BlobPiece{key, piece};
}

} // namespace orvane
