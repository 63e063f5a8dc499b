#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// How directories are read. The texts are what scan summaries report as the method.
enum class ScanBackend {
    bulk, // many entries per call, with fallbacks
    stat, // one directory stream read and one stat per name
};

std::string toString(ScanBackend backend);
std::optional<ScanBackend> scanBackendFromString(std::string_view text);

} // namespace orvane
