#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// The names the quarantine gives to folders and entries.
namespace orvane::QuarantineNames {

// The longest a kept name part may be, in UTF-8 bytes.
inline constexpr std::size_t storedComponentLimit = 180;

// The row id in decimal, "-", and `component` cut at a character boundary to at most 180
// bytes; a character is a whole extended grapheme cluster. Bytes that are not UTF-8 are kept.
std::string storedName(std::int64_t rowID, std::string_view component);

// The n-th (from 1) alternative for a name whose place is taken: "Report (restored).pdf",
// "Report (restored 2).pdf", ".zshrc (restored)".
std::string conflictName(std::string_view name, int n);

// The time in ISO 8601 UTC without ":", "-", and the first 6 characters of `uuid`:
// 2026-12-12T192720Z-9F3C1A.
std::string batchID(Date now, std::string_view uuid);

// ".kestrin-removing-" and the first 8 characters of `uuid`.
std::string workingName(std::string_view uuid);

} // namespace orvane::QuarantineNames
