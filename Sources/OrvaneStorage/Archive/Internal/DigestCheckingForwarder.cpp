/*
 * Passes headers and blobs on to an inner stream while hashing each entry's data, then compares
 * the hash with the digest from its header. An entry's end shows only when the next header or the
 * finish arrives, so damaged data has already reached the inner stream when the mismatch throws.
 */
#include "OrvaneStorage/Archive/Internal/DigestCheckingForwarder.hpp"

#include "OrvaneStorage/Archive/ArchiveError.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"

#include <algorithm>

namespace orvane::ZrkArchive {

void DigestCheckingForwarder::writeHeader(const ArchiveHeader& header) {
    // Must come first: it still needs the previous entry's path, digest and hash, which the next
    // lines replace.
    check();
    path_ = string(header, "PAT").value_or("?");
    expected_ = digest(header);
    hasher_.restart();
    const FieldValue* data = header.field(FieldKeys::DAT);
    hasData_ = data != nullptr && std::holds_alternative<FieldBlob>(*data);
    inner_.writeHeader(header);
    // The holes of a file stored as a map of its data are done as soon as it is begun.
    if (header.field(FieldKeys::SPM) != nullptr && hasData_) {
        // A file of 100 bytes that stores 30 counts 70 here and 30 as its blobs arrive, 100 in
        // all.
        const std::uint64_t size = uint(header, "SIZ").value_or(0);
        const std::uint64_t stored = std::get<FieldBlob>(*data).size;
        counter_.add(static_cast<std::size_t>(size > stored ? size - stored : 0));
    }
}

void DigestCheckingForwarder::writeBlob(FieldKey key, std::span<const std::uint8_t> bytes) {
    if (key == FieldKeys::DAT) {
        hasher_.add(bytes);
        counter_.add(bytes.size());
    }
    inner_.writeBlob(key, bytes);
}

void DigestCheckingForwarder::check() {
    const auto expected = std::move(expected_);
    const bool hasData = hasData_;
    // A moved-from optional still counts as filled, so it is emptied by hand; a second check of
    // the same entry then does nothing.
    expected_.reset();
    hasData_ = false;
    if (!expected || !hasData) {
        return;
    }
    const auto actual = hasher_.finish();
    if (!std::equal(actual.begin(), actual.end(), expected->begin(), expected->end())) {
        std::string text = "“" + path_ + "” is damaged in the archive";
        if (!failure_) {
            failure_ = text;
        }
        throw ArchiveError::failed(std::move(text));
    }
}

void DigestCheckingForwarder::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    check();
    inner_.close();
}

} // namespace orvane::ZrkArchive
