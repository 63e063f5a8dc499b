#pragma once

#include "OrvaneStorage/Archive/ArchiveStreamProtocol.hpp"
#include "OrvaneStorage/Archive/Internal/ExtractCounter.hpp"
#include "OrvaneStorage/Archive/Internal/Sha256Digest.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane::ZrkArchive {

// The sink of an extraction: hands every header and blob on to `inner`, hashing and counting
// each file's data on the way, and checks the digest an entry's header stored when the next
// header arrives or the reading finishes.
// Invariant: `failure` keeps the first mismatch; after finish or close nothing more is done.
class DigestCheckingForwarder : public ArchiveStreamProtocol, public DecodeSink {
public:
    DigestCheckingForwarder(ArchiveStreamProtocol& inner, ExtractCounter& counter)
        : inner_(inner), counter_(counter) {}

    // Throws ArchiveError `failed` "“path” is damaged in the archive" for the previous entry.
    void writeHeader(const ArchiveHeader& header) override;
    void writeBlob(FieldKey key, std::span<const std::uint8_t> bytes) override;
    void check();
    void finish() override;
    void close() override { finish(); }
    void cancel() override { inner_.cancel(); }

    const std::optional<std::string>& failure() const { return failure_; }

private:
    ArchiveStreamProtocol& inner_;
    ExtractCounter& counter_;
    std::optional<std::vector<std::uint8_t>> expected_;
    std::string path_;
    archive_detail::Sha256Digest hasher_;
    bool hasData_ = false;
    std::optional<std::string> failure_;
    bool finished_ = false;
};

} // namespace orvane::ZrkArchive
