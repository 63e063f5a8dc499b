#pragma once

#include "OrvaneAI/Models/InstalledModel.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// Small file steps the model manager's parts share.
namespace orvane::modelfiles {

// The size of the file at `path` (not following a final link), or none.
std::optional<std::int64_t> sizeOf(const std::filesystem::path& path);
// The size of the file `path` names, following links (a file the user picked), or none.
std::optional<std::int64_t> sizeOfTarget(const std::filesystem::path& path);
// The size, or 0 when it cannot be read.
std::int64_t sizeOrZero(const std::filesystem::path& path);
// `file` with ".json" appended to its name.
std::filesystem::path recordFile(const std::filesystem::path& file);
// The record in `file`, at most 1 MiB; none when unreadable or undecodable.
std::optional<InstalledModel> readRecord(const std::filesystem::path& file);
// Replaces `file` atomically with `contents`, readable by its owner only.
// Throws std::system_error.
void writeAtomically(const std::filesystem::path& file, const std::string& contents);
// Removes the file; failures are ignored.
void removeQuietly(const std::filesystem::path& file) noexcept;
// a + b, stopping at the largest 64-bit value.
std::int64_t cappedSum(std::int64_t a, std::int64_t b);

} // namespace orvane::modelfiles
