#pragma once

#include "OrvaneStorage/Archive/ArchivePhase.hpp"
#include "OrvaneStorage/Archive/ArchiveStreamProtocol.hpp"
#include "OrvaneStorage/Archive/Internal/CheckedObject.hpp"
#include "OrvaneStorage/Archive/Internal/EntryDigest.hpp"
#include "OrvaneStorage/Archive/Manifest.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane {
class CompressionStop;
}

namespace orvane::ZrkArchive {

// What creation knows of the archive it has just written: the digest of every entry as the
// encoder took it, and the time the writing began.
struct Packing {
    Packing(const archive_detail::PackedEntries& entries, FieldTime started)
        : entries(entries), started(started) {}

    const archive_detail::PackedEntries& entries;
    FieldTime started;
    // The name the item has on disk now, when it was moved aside for the check; its
    // manifest's root otherwise.
    std::string onDiskName;
    // Where the check records each object as it found it, for the removal.
    CheckedObjects* checked = nullptr;
    // Whether the volume keeps a change time that every write moves; where it does not, the
    // check reads every file again.
    bool changeTimeKept = true;
};

// The check of a new archive for creation: each entry must read back as `packing` digested it
// while it was written, and the item must stand as it was read. A file is read again only
// when it changed shortly before or during the writing, where the coarse clocks of some file
// systems could hide a later change; every other file is compared by its size and times.
// Throws as verifyAgainstOriginal does.
void verifyAgainstPacking(const std::string& archive, const Manifest& manifest,
                          const std::string& parent, const Packing& packing,
                          const std::shared_ptr<CompressionStop>& stop, const Progress& progress);

// The sink that compares an archive, entry by entry as it streams out, with the item it was
// made from as that now stands in `parent`. The digest of a file is computed from the data
// that comes out of the archive, not taken from the digest the writer stored, and compared
// with the file's bytes now or, with a `packing`, with the digests taken while packing; the
// table of contents is read back and must give back the manifest it was written from, names
// byte for byte, since extraction will trust only what it reads there.
// Invariants: `failure` keeps the first difference found; each entry is compared once, when
// the next header arrives or the reading finishes.
class OriginalChecker : public ArchiveStreamProtocol, public DecodeSink {
public:
    // `manifest` is what was written into the archive; it and `packing`, when given, must
    // outlive the checker.
    OriginalChecker(std::string parent, const Manifest& manifest, const Packing* packing,
                    std::shared_ptr<CompressionStop> stop, Progress progress);
    ~OriginalChecker() override;

    // Throws ArchiveError `stopped` when a stop was requested, `failed` with a difference.
    void writeHeader(const ArchiveHeader& header) override;
    void writeBlob(FieldKey key, std::span<const std::uint8_t> bytes) override;
    void cancel() override {}
    void close() override;
    void finish() override;

    const std::optional<std::string>& failure() const { return failure_; }
    // Manifest paths never met in the archive.
    std::vector<std::string> missing() const;

private:
    void finishEntry();
    void checkPacked(const std::string& path);
    void checkFile(const std::string& path, const Manifest::Entry& entry,
                   const struct stat& status);
    bool changedSincePacking() const;
    // Where the entry at manifest path `path` lies now.
    std::string onDisk(const std::string& path) const;
    void record(const std::string& path, const struct stat& status);
    void checkTableOfContents();
    [[noreturn]] void differ(std::string text);

    std::string parent_;
    std::shared_ptr<CompressionStop> stop_;
    Progress progress_;
    const Manifest& written_;
    const Packing* packing_;
    archive_detail::EntryDigest readBack_;
    std::size_t entryIndex_ = 0;
    std::map<std::string, Manifest::Entry> expected_;
    std::int64_t total_ = 0;
    std::set<std::string> seen_;
    std::optional<std::string> failure_;
    std::optional<std::string> current_;
    std::uint64_t type_ = 0;
    std::optional<std::string> link_;
    std::optional<FieldTime> modified_;
    std::optional<FieldTime> changed_;
    std::optional<std::vector<std::uint8_t>> storedDigest_;
    // Of a file stored as a map of its data: its size and the map's bytes.
    std::optional<std::uint64_t> sparseSize_;
    std::vector<std::uint8_t> extentBytes_;
    std::uint64_t dataSize_ = 0;
    // The data of the table of contents, gathered while the first entry is the current one.
    std::string tableOfContents_;
    bool readingTableOfContents_ = false;
    struct Hasher;
    std::unique_ptr<Hasher> hasher_;
    std::int64_t done_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastReport_;
    bool first_ = true;
    bool finished_ = false;
};

} // namespace orvane::ZrkArchive
