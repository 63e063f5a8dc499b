#pragma once

#include <string>
#include <string_view>
#include <vector>

// The `roots` column of a recorded scan: a compact JSON array of strings in the form stored
// histories already hold, with forward slashes escaped ("[\"\/home\/anna\"]").
namespace orvane::SnapshotRootsText {

// Roots keep their bytes (PathText), so a root whose name is not UTF-8 reads back as itself.
std::string encode(const std::vector<std::string>& roots);

// The strings of a JSON array; text that is not an array of strings gives the empty list.
std::vector<std::string> decode(std::string_view text);

} // namespace orvane::SnapshotRootsText
