#pragma once

#include <string_view>

namespace orvane::cli {

// The tool's help summary: 17 lines, without the final newline.
extern const std::string_view usageText;

} // namespace orvane::cli
