#pragma once

#include <string>
#include <vector>

namespace orvane::StorageIndexSchema {

// The migration component of the index's tables in "storage-index.sqlite".
inline constexpr const char* component = "storage-index";

// Append-only: version n means the first n scripts are applied.
const std::vector<std::string>& migrations();

} // namespace orvane::StorageIndexSchema
