#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Content/FolderSummary.hpp"

#include <cstdint>
#include <optional>
#include <string>

// What things on disk are, told from their content rather than their names: a file's kind
// from its first bytes, the start of a text file, and a summary of a folder. Stateless; any
// thread may call it. Files are opened without following a final link and without blocking,
// and only regular files are read, so a FIFO or device never stalls a caller. Nothing is
// reported: whatever cannot be read gives no answer.
namespace orvane::ContentProbe {

// One of "SQLite database", "gzip archive", … (the signature table, where an ELF file reads as
// "ELF executable", "ELF shared library", "ELF object file", "ELF core dump" or "ELF binary"),
// "ISO 9660 disk image", "disk image", "text" or "binary data"; nothing when the file cannot be
// opened or yields no bytes. Only an ISO image is read past its first 512 bytes, at its volume
// descriptor.
std::optional<std::string> fileKind(const std::string& path);

// The start of a text file with runs of blanks, line breaks and unprintable characters
// collapsed into one space, trimmed, at most `maxLength` characters; nothing for another kind
// or when nothing printable remains.
std::optional<std::string> textSample(const std::string& path, std::int64_t maxLength);

// The regular files among the first `maxEntries` entries below `path` (entries of any type
// count; links are not followed): their number, extension mix and age against `now`. Nothing
// when the folder cannot be listed or holds no regular file within the limit.
std::optional<FolderSummary> folderSummary(const std::string& path, std::int64_t maxEntries,
                                           Date now);

} // namespace orvane::ContentProbe
