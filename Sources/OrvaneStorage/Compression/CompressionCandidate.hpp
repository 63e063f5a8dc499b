#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// One file worth compressing in place, as the candidate search found it.
struct CompressionCandidate {
    std::string path;
    // The file's length when it was sampled.
    std::int64_t logicalSize = 0;
    // Disk space it occupied then: 512-byte blocks × 512.
    std::int64_t allocatedSize = 0;
    // Its modification time, whole seconds.
    Date modified;
    // Estimated disk space once compressed.
    std::int64_t estimatedAllocated = 0;
    // Absent when found; nothing here sets it.
    std::optional<Date> expandedAfterCompression;

    std::int64_t estimatedSaving() const {
        return std::max<std::int64_t>(0, allocatedSize - estimatedAllocated);
    }
    std::string name() const { return path.substr(path.rfind('/') + 1); }
    const std::string& id() const { return path; }

    friend bool operator==(const CompressionCandidate&, const CompressionCandidate&) = default;
};

} // namespace orvane
