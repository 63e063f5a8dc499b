#pragma once

#include "OrvaneStorage/Archive/ArchiveStreamProtocol.hpp"

#include <optional>
#include <string>

namespace orvane {

class ArchiveEncoder;

// Writes the objects of a folder into an archive, one entry per object, depth first with
// each folder's names in byte order. Paths are relative to the folder; with a subpath only
// that object and what lies beneath it are written, itself first, otherwise the folder itself
// comes first with the empty path. Links are never followed and the walk stays on the
// folder's volume only as far as the caller checked it: mount points are descended into.
//
// Each entry carries those keys of `keys` that apply to its object: TYP, PAT, LNK (links),
// DEV (devices), DAT (regular files, always, empty files with size 0), MOD (permission bits),
// FLG (when any of no-dump, immutable, append-only or compressed is set, in the archive
// format's bit values), MTM, BTM (where the file system keeps it), CTM, HLC (regular files
// with more than one link: the same number for the same file), XAT (extended attributes,
// when there are any) and SH2 (regular files). Owner and group are not stored; CLC and ACL
// are never written (access lists travel as extended attributes here).
//
// The handler is asked `searchExclude` for every object found below the start (skip leaves it and
// what is beneath it out), `searchPruneDirectory` before descending into a folder (skip writes the
// folder but not its contents) and `encodeWriting` with the header before each entry is
// written (skip leaves the entry out); cancel stops the writing with std::runtime_error.
//
// A file's data must keep the size and digest it had when its header was written: a file
// that changes meanwhile ends the writing with std::runtime_error naming it. Other failures
// are std::system_error.
class DirectoryWriter {
public:
    // `storedAs`, when given, is the name the subpath's last component is written under (an
    // item read where it was moved aside keeps its own name in the archive).
    static void writeDirectoryContents(ArchiveEncoder& encoder, const std::string& folder,
                                       const std::optional<std::string>& subpath,
                                       const FieldKeySet& keys, const EntryMessageHandler& handler,
                                       const std::optional<std::string>& storedAs = std::nullopt);
};

} // namespace orvane
