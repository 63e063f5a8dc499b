#pragma once

#include "OrvaneStorage/Archive/ArchiveError.hpp"
#include "OrvaneStorage/Archive/ArchiveHeader.hpp"
#include "OrvaneStorage/Archive/ArchivePhase.hpp"
#include "OrvaneStorage/Archive/ArchiveStreamProtocol.hpp"
#include "OrvaneStorage/Archive/Manifest.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {
class CompressionStop;
}

// The archive file: one file that holds a packed file or folder. It is a block stream of
// LZMA chunks (BlockStreamWriter) around a stream of entries (ArchiveHeader); the first entry
// is the table of contents, a regular file named ".kestrin-archive.json" whose data is the
// manifest, and the entries after it are the item as DirectoryWriter writes it.
// Every operation here is stateless and may be called from any thread.
namespace orvane::ZrkArchive {

inline constexpr std::string_view fileExtension = "zrk";
inline constexpr std::string_view manifestPath = ".kestrin-archive.json";
inline constexpr std::int64_t formatVersion = 1;
// Of an archive that stores files with holes as maps of their data ("SIZ" and "SPM"), which
// a reader of the first format would take for damaged files.
inline constexpr std::int64_t holesFormatVersion = 2;

// The largest table of contents a reader takes, so that its one buffer stays bounded.
inline constexpr std::uint64_t largestManifestSize = 1024ULL * 1024 * 1024;

// The field keys of the item's entries.
inline constexpr std::string_view itemFieldKeys =
    "TYP,PAT,LNK,DEV,DAT,MOD,FLG,MTM,BTM,CTM,HLC,CLC,XAT,ACL,SH2";
inline constexpr std::string_view itemFieldKeysWithHoles =
    "TYP,PAT,LNK,DEV,DAT,MOD,FLG,MTM,BTM,CTM,HLC,CLC,XAT,ACL,SH2,SIZ,SPM";

// The manifest of an archive, read from its first entry only. Throws ArchiveError `failed`:
// "The archive cannot be opened: …", "This is not a Kestrin archive.", "This is not a Kestrin
// archive (it has no table of contents).", "The archive's table of contents cannot be read.",
// "This archive was made by a newer Kestrin. Update the app to open it.", or the stream's own
// ArchiveFormatError when the table of contents' data is damaged.
Manifest readManifest(const std::string& archive);

// Reads every entry of the archive into `sink`: for each entry that `filter` lets through
// (asked with `processExclude`, the path and the header), its header and then its blob pieces,
// in archive order, one call at a time. After the last entry `finish` is called when the sink
// is also a DecodeSink, then `close`.
// Contract: on any failure the sink receives `cancel` and the error is passed on unchanged, an
// error thrown by the sink as it was thrown; "The archive cannot be opened: …" when the file
// cannot be opened, "The archive cannot be read." when it is no block stream or is damaged
// (ArchiveFormatError). A filter that answers cancel ends the reading with ArchiveError.
// `threadCount` 0 decodes ahead on one thread per processor (up to 8).
void decode(const std::string& archive, ArchiveStreamProtocol& into,
            const EntryMessageHandler& filter = {}, unsigned threadCount = 0);

// Free bytes of the volume that holds `path` for an unprivileged user; none when the volume
// does not tell.
std::optional<std::int64_t> freeSpace(const std::string& path);

// The SHA-256 of a regular file's bytes, read in 1 MiB pieces; none when the path is a link,
// not a regular file, or cannot be opened or read.
std::optional<std::array<std::uint8_t, 32>> sha256(const std::string& path);

// Typed readers of header fields; none when the field is missing or of another kind.
std::optional<std::uint64_t> uint(const ArchiveHeader& header, std::string_view key);
std::optional<std::string> string(const ArchiveHeader& header, std::string_view key);
// The digest bytes of "SH2" when it is a hash field, whatever its function.
std::optional<std::vector<std::uint8_t>> digest(const ArchiveHeader& header);

// The manifest's JSON: compact, keys sorted, "/" unescaped, ISO 8601 dates with whole
// seconds, shortest round-trip numbers.
std::string encodedManifest(const Manifest& manifest);

// Reads the archive back in full and compares every entry with the item as it now stands in
// `parent` (the folder that holds it). Throws ArchiveError: `stopped` when a stop was
// requested before the last header, otherwise `failed` "The archive did not match the
// original (…), so nothing was removed." with the first difference, or the missing-item text.
void verifyAgainstOriginal(const std::string& archive, const Manifest& manifest,
                           const std::string& parent,
                           const std::shared_ptr<CompressionStop>& stop = nullptr,
                           const Progress& progress = nullptr);

} // namespace orvane::ZrkArchive
