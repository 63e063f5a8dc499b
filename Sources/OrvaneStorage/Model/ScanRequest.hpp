#pragma once

#include "OrvaneStorage/Model/ScanKind.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// The complete order given to the scanner. The last three fields default to what every
// request the system builds has: nothing excluded, no mount point crossed, 256 levels deep.
// Build it with designated initialisers, e.g. {.kind = ..., .roots = ..., .minIndexedFileSize =
// ...}.
struct ScanRequest {
    ScanKind kind;
    // Absolute paths to walk, in the caller's order.
    std::vector<std::string> roots;
    // A non-directory gets its own row only when its larger size reaches this.
    std::int64_t minIndexedFileSize;
    // Directories equal to or inside one of these are recorded as skipped, not entered.
    std::vector<std::string> excluded = {};
    bool crossMountPoints = false;
    std::int64_t maxDepth = defaultMaxDepth;

    static constexpr std::int64_t defaultMaxDepth = 256;
};

} // namespace orvane
