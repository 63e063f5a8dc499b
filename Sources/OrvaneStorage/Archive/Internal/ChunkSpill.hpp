#pragma once

#include "Platform/FileDescriptor.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orvane::archive_detail {

// An unnamed temporary file beside an archive that holds compressed chunks while an earlier
// chunk still compresses, so that the threads go on compressing without the memory to keep
// what they made. It never takes the room the archive itself may still need, and vanishes
// with its descriptor.
class ChunkSpill {
public:
    struct Range {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };

    // In `folder`, leaving at least `reserve` bytes of its volume free.
    ChunkSpill(const std::string& folder, std::uint64_t reserve);

    // Where the bytes now lie, or none when the file cannot be made or hold them (the caller
    // then keeps them).
    std::optional<Range> put(std::span<const std::uint8_t> bytes);
    // Writes the range to `fd` at its position and gives its room back. Throws
    // std::system_error when the copy fails.
    void moveTo(int fd, Range range);

private:
    std::string folder_;
    std::uint64_t reserve_;
    platform::FileDescriptor file_;
    bool unusable_ = false;
    std::uint64_t end_ = 0;
};

} // namespace orvane::archive_detail
