#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// The swap areas the kernel uses, as /proc/swaps lists them: what here stands for the
// folder of swap files that other systems keep.
namespace SwapTable {

inline constexpr const char* path = "/proc/swaps";

// The swap files of a /proc/swaps text, in its order: entries of type "file" only (a swap
// partition is a device, not a file that takes space on a volume), octal escapes undone.
std::vector<std::string> swapFiles(std::string_view text);

} // namespace SwapTable
} // namespace orvane::platform
