#pragma once

#include "Platform/FileKey.hpp"

#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace orvane {

// The files with several links that a walk has already counted, so that their blocks
// count once. Bounded: once full it admits nothing more and says so, and later links of
// unseen files count in full.
class HardLinkTable {
public:
    static constexpr std::size_t defaultCapacity = 2'000'000;

    explicit HardLinkTable(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}

    enum class Outcome {
        first,     // not seen before; recorded
        repeated,  // seen before: its blocks are already counted
        saturated, // not seen before and no room to record it
    };

    // Looks up (dev, inode) and records it when it is new and there is room.
    Outcome note(std::int64_t dev, std::uint64_t inode);

    std::size_t size() const { return keys_.size(); }

private:
    std::size_t capacity_;
    std::unordered_set<platform::FileKey> keys_;
};

} // namespace orvane
