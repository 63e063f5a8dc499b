#pragma once

#include "OrvaneStorage/Compression/CompressionRecord.hpp"

#include <set>
#include <string>
#include <vector>

namespace orvane {

// The list of files compressed in place: one JSON file (an array of records, pretty-printed
// up to `prettyLimit` records, compact beyond) and beside it an append-only journal (the
// same name with ".pending" added, one compact record per line) that the checkpoints of a
// run append to, so that the records of a long run survive a crash. Reading merges the
// journal into the main file; every write of the main file folds the journal in and deletes
// it.
//
// One mutex serves every log of the process, whatever its file, and is held by each
// operation from its read to its write. Nothing locks against other processes. No operation
// throws or reports failure: a failed write leaves the files as they were. A main file that
// does not decode reads as empty and is moved aside (".unreadable") before the next write,
// so no record of an undo is lost.
class CompressionLog {
public:
    static constexpr std::size_t prettyLimit = 20000;

    explicit CompressionLog(std::string url);

    const std::string& url() const { return url_; }
    std::string journalPath() const { return url_ + ".pending"; }

    // The main file's records; each path with a journal record is replaced by the journal's
    // last valid record for it, and those come after the rest, in order of first appearance.
    std::vector<CompressionRecord> load() const;
    // Writes `records` as the whole log and deletes the journal.
    void save(const std::vector<CompressionRecord>& records) const;
    // Replaces the records of the same paths and appends the new ones, in their order.
    void add(const std::vector<CompressionRecord>& records) const;
    // Drops the records of these paths.
    void remove(const std::set<std::string>& paths) const;
    // Appends the records to the journal only (no lock for an empty list).
    void append(const std::vector<CompressionRecord>& records) const;

    struct Pruned {
        std::vector<CompressionRecord> kept;
        std::vector<CompressionRecord> expanded;
    };
    // Drops the records of files that are gone or no longer compressed; those no longer
    // compressed come back in `expanded`.
    Pruned prune() const;

private:
    std::vector<CompressionRecord> loadLocked() const;
    void saveLocked(const std::vector<CompressionRecord>& records) const;

    std::string url_;
};

} // namespace orvane
