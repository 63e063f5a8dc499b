#pragma once

#include "OrvaneStorage/Model/ScanRequest.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// The walk a rescan starts over folders it found new, replaced or readable again: nothing
// excluded, no mount point crossed, at most 256 levels deep, as a scan of a kind walks.
inline ScanRequest rescanRequest(std::vector<std::string> roots, std::int64_t minIndexedFileSize) {
    return ScanRequest{.kind = ScanKind::custom,
                       .roots = std::move(roots),
                       .minIndexedFileSize = minIndexedFileSize};
}

} // namespace orvane
