#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string>
#include <string_view>

// The file handling shared by the compression log and the declined list: both are small
// JSON documents in the data folder, replaced whole and never left half written.
namespace orvane::LogFile {

// The whole file, or nothing when it is missing, unreadable or not a regular file.
std::optional<std::string> read(const std::string& path);

// `json` serialised with members sorted, every "/" written "\/".
std::string encoded(const JSONValue& json, bool pretty);

// Replaces the file at `path` by `data`: a new file beside it is written, flushed and
// renamed over it, and the folder is flushed after. The folder and its parents are made
// when missing. False when any step failed; the old file then stays as it was.
bool replace(const std::string& path, const std::string& data);

// Makes the folder of `path` and its missing parents; a failure shows in the write after.
void makeFolderOf(const std::string& path);

// Renames a regular file at `path` (one that could not be read or decoded) to a new name
// beside it ("<name>.unreadable", followed by a number when that is taken), so that the
// write that follows keeps it. Nothing happens when no regular file is there.
void moveAside(const std::string& path);

} // namespace orvane::LogFile
