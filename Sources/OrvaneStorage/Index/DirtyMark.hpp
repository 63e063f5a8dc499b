#pragma once

#include <string>

namespace orvane {

// A folder whose indexed rows may be stale: only its own entries, or its whole subtree.
struct DirtyMark {
    std::string path;
    bool recursive = false;

    friend bool operator==(const DirtyMark&, const DirtyMark&) = default;
};

} // namespace orvane
