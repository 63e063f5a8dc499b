#pragma once

#include "OrvaneStorage/Model/ScanKind.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// The complete order given to the scanner; every field is the caller's.
struct ScanRequest {
    ScanKind kind;
    // Absolute paths to walk, in the caller's order.
    std::vector<std::string> roots;
    // A non-directory gets its own row only when its larger size reaches this.
    std::int64_t minIndexedFileSize;
    // Directories equal to or inside one of these are recorded as skipped, not entered.
    std::vector<std::string> excluded;
    bool crossMountPoints;
    std::int64_t maxDepth;
};

} // namespace orvane
