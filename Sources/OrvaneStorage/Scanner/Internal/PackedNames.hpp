#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace orvane {

// Names (or other byte strings) copied side by side into blocks that never move, so that each
// stays valid as a view until the store is cleared: tens of thousands of names cost their
// bytes, not a string and an allocation each.
class PackedNames {
public:
    static constexpr std::size_t blockSize = 16384;

    // A copy of `name`, valid until clear().
    std::string_view add(std::string_view name);
    // Lets every block go.
    void clear();

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    // Of the last block; none at first.
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace orvane
