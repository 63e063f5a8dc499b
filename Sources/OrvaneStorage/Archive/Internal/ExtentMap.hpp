#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// The data extents of a file with holes, as an archive entry stores them: a blob of records
// of two 64-bit little-endian numbers, offset and length, in ascending order without overlap,
// each within the file's size. The entry's data blob holds the extents' bytes one after the
// other; everything outside them reads as zeros.
namespace orvane::archive_detail {

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    friend bool operator==(const Extent&, const Extent&) = default;
};

using ExtentMap = std::vector<Extent>;

inline constexpr std::size_t extentRecordSize = 16;
// No reader gathers a larger map, whatever an archive says: four million extents.
inline constexpr std::uint64_t largestExtentMapSize = 64ULL * 1024 * 1024;

// The extents of the open file that hold data, found with SEEK_DATA and SEEK_HOLE up to `size`;
// none when the file system cannot tell (then the whole file is data).
std::optional<ExtentMap> dataExtents(int fd, std::uint64_t size);

// True when the extents leave some of a file of `size` bytes as holes.
bool leavesHoles(const ExtentMap& map, std::uint64_t size);

std::uint64_t dataLength(const ExtentMap& map);

std::vector<std::uint8_t> encoded(const ExtentMap& map);
// None unless `bytes` are whole records, ascending and apart, within `size`, whose lengths add
// up to `dataSize`.
std::optional<ExtentMap> decodedExtents(std::span<const std::uint8_t> bytes, std::uint64_t size,
                                        std::uint64_t dataSize);

// Walks the data blob forward, telling where in the file each of its bytes belongs.
class ExtentCursor {
public:
    explicit ExtentCursor(ExtentMap map) : map_(std::move(map)) {}

    // Calls `place` with the file offset of each part of the next `bytes` of the data blob,
    // split where they cross from one extent to the next, until `place` answers false. False
    // when it did or the bytes run past the last extent.
    bool place(std::span<const std::uint8_t> bytes,
               const std::function<bool(std::uint64_t, std::span<const std::uint8_t>)>& place);

    const ExtentMap& map() const { return map_; }

private:
    ExtentMap map_;
    std::size_t index_ = 0;
    std::uint64_t within_ = 0;
};

} // namespace orvane::archive_detail
