#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// One indexed name of a regular file with several links, kept so that a rescan knows where
// the file's blocks already count: exactly one name of each file (device and inode) counts
// them, and a name that leaves hands the count to one that stays.
struct HardLinkName {
    std::string path;
    std::int64_t dev = 0;
    std::uint64_t inode = 0;
    // This name's folder holds the file's blocks in its totals.
    bool counted = false;
    // The file's own allocated and private bytes, what a name given the count adds.
    std::int64_t allocated = 0;
    std::optional<std::int64_t> privateSize;
    // The file's length, which every name's folder counts; unknown for a name recorded by an
    // earlier build.
    std::optional<std::int64_t> logical;

    friend bool operator==(const HardLinkName&, const HardLinkName&) = default;
};

} // namespace orvane
