#pragma once

#include "OrvaneStorage/Archive/ArchivePhase.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "OrvaneStorage/Archive/Manifest.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {
class CompressionStop;
}

// Unpacking an archive, or a selection of its entries, into a hidden working folder beside it,
// checked entry by entry, and comparing what came out with what already stands beside it.
// Placing the prepared items, or throwing them away, is ArchivePlacing's.
namespace orvane::ZrkArchive {

using Selection = std::optional<std::vector<std::string>>;

// Something at the destination that differs from what the archive holds at that path.
struct Conflict {
    // Relative to the destination, beginning with the root's name.
    std::string path;
    // "the file there is different", "a folder with this name is there", "a file with this
    // name is there" or "something else with this name is there".
    std::string reason;

    friend bool operator==(const Conflict&, const Conflict&) = default;
};

// A prepared extraction: the caller holds it until it calls `finish` or `discard`, exactly
// one of them.
struct Prepared {
    // As the caller passed it.
    std::string archive;
    Manifest manifest;
    // The hidden working folder beside the archive that holds the extracted items.
    std::string staging;
    // Its lock, held while any copy of this lives, so that no other run removes the folder
    // as abandoned.
    std::shared_ptr<const WorkLock> stagingLock;
    // The folder that holds the archive; items are placed there.
    std::string destination;
    // The reduced selection; none for the whole archive.
    Selection selection;
    std::vector<Conflict> conflicts;
    // Total size of the file entries covered.
    std::int64_t bytes = 0;
    // The file type (the S_IFMT bits) of the destination's item of each conflict when it was
    // found, by conflict path: replacing takes only an item that is still of that type.
    std::map<std::string, std::uint32_t> conflictTypes;
    // One text per entry that was not extracted (sockets and devices are never made).
    std::vector<std::string> problems;

    bool whole() const { return !selection.has_value(); }
};

// The manifest's entries inside the selection (equal to a selection path or beneath it), in
// manifest order; every entry without a selection.
std::vector<Manifest::Entry> entries(const Manifest& manifest, const Selection& covering);

// A selection without the paths that lie beneath another of its paths; equal paths stay.
std::vector<std::string> reducedSelection(const std::vector<std::string>& selection);

// Unpacks the archive at `archive` (an absolute path), or the entries inside `selection` and
// the folders on the way to them, into a new hidden folder beside it, and lists the conflicts
// with what stands beside it.
// Contract: throws ArchiveError only. Nothing outside the working folder is changed; on any
// failure the working folder is removed again. Every object is created beneath the working
// folder without following a link, and only when the table of contents lists it with the
// same kind and size; a file's data is checked against its stored digest as it is written.
// Throws `stopped` when `stop` was requested while data was being written. Refused when the
// volume has less free space than the covered files will take, a file with holes as it took
// when archived and each link group once, plus 64 MiB.
Prepared prepareExtraction(const std::string& archive, const Selection& selection = std::nullopt,
                           const std::shared_ptr<CompressionStop>& stop = nullptr,
                           const Progress& progress = nullptr);

// The conflicts between the working folder's item `top` and the destination's, depth first
// in sorted name order. Never fails: what cannot be listed counts as empty, what cannot be
// examined as missing.
std::vector<Conflict> findConflicts(const std::string& staging, const std::string& destination,
                                    const std::string& top);

// Whether two items of the file type `kind` (S_IFMT bits) hold the same: links the same
// target, regular files the same bytes; other types always. Never fails.
bool sameContent(const std::string& a, const std::string& b, std::uint32_t kind);

} // namespace orvane::ZrkArchive
