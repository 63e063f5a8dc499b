#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// A snapshot of a running scan, handed to the caller's progress callback.
struct ScanProgress {
    std::int64_t itemsScanned = 0;
    std::int64_t bytesAllocated = 0;
    std::int64_t deniedDirectories = 0;
    // Empty in the final report.
    std::string currentPath;
    // Equal to rootCount in the final report.
    std::int64_t rootIndex = 0;
    std::int64_t rootCount = 0;
    // Seconds since the scan began.
    double elapsed = 0;

    friend bool operator==(const ScanProgress&, const ScanProgress&) = default;
};

} // namespace orvane
