#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::StorageIndexSchema {

// The migration component of the index's tables in "storage-index.sqlite".
inline constexpr const char* component = "storage-index";

// Append-only: version n means the first n scripts are applied.
const std::vector<std::string>& migrations();

// The oldest version whose tables every operation reads right without the later scripts,
// which change only how rows are found, or (6) add a column of `hard_links` that only the
// rescans read, which write: a file of it that cannot be written opens as it is.
inline constexpr std::int64_t oldestVersionReadAsItIs = 4;

} // namespace orvane::StorageIndexSchema
