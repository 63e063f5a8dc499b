/*
 * Finds which parts of a sparse file hold data, turns that list into fixed-size records and back,
 * and maps a run of stored bytes to their places in the file. decodedExtents lets through only
 * maps that ascend, do not overlap and fit the file; ExtentCursor checks none of this itself and
 * relies on the map it is given.
 */
#include "OrvaneStorage/Archive/Internal/ExtentMap.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace orvane::archive_detail {

std::optional<ExtentMap> dataExtents(int fd, std::uint64_t size) {
    ExtentMap map;
    std::uint64_t at = 0;
    while (at < size) {
        // Seeks in turn to the next data and the hole after it. In a file of 12288 bytes with data
        // only from 4096 to 8192, the first round adds offset 4096, length 4096, and the next seek
        // from 8192 fails with ENXIO.
        const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) {
                break; // only a hole up to the end
            }
            return std::nullopt;
        }
        // The file may reach beyond `size`; data that starts there is left out, and an extent that
        // crosses it is cut below.
        if (static_cast<std::uint64_t>(data) >= size) {
            break;
        }
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) {
            return std::nullopt;
        }
        const std::uint64_t end = std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), size);
        // A hole that is not past the data would leave `at` without progress, and the loop might
        // not end.
        if (end <= static_cast<std::uint64_t>(data)) {
            return std::nullopt;
        }
        map.push_back({static_cast<std::uint64_t>(data), end - static_cast<std::uint64_t>(data)});
        at = end;
    }
    // The seeks moved the descriptor's own position, so it goes back to the start for whoever
    // reads next.
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    return map;
}

bool leavesHoles(const ExtentMap& map, std::uint64_t size) {
    return dataLength(map) < size;
}

std::uint64_t dataLength(const ExtentMap& map) {
    std::uint64_t total = 0;
    for (const Extent& extent : map) {
        total += extent.length;
    }
    return total;
}

std::vector<std::uint8_t> encoded(const ExtentMap& map) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(map.size() * extentRecordSize);
    // Writes the low byte first whatever the machine's own order: 4096 becomes 00 10 and six zero
    // bytes.
    const auto put = [&bytes](std::uint64_t value) {
        for (int shift = 0; shift < 64; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    for (const Extent& extent : map) {
        put(extent.offset);
        put(extent.length);
    }
    return bytes;
}

std::optional<ExtentMap> decodedExtents(std::span<const std::uint8_t> bytes, std::uint64_t size,
                                        std::uint64_t dataSize) {
    if (bytes.size() % extentRecordSize != 0) {
        return std::nullopt;
    }
    const auto get = [](std::span<const std::uint8_t> eight) {
        std::uint64_t value = 0;
        for (int index = 7; index >= 0; --index) {
            value = (value << 8) | eight[static_cast<std::size_t>(index)];
        }
        return value;
    };
    ExtentMap map;
    map.reserve(bytes.size() / extentRecordSize);
    std::uint64_t end = 0;
    std::uint64_t total = 0;
    for (std::size_t at = 0; at < bytes.size(); at += extentRecordSize) {
        const Extent extent{get(bytes.subspan(at, 8)), get(bytes.subspan(at + 8, 8))};
        // The length is compared with the room left, since offset plus length could wrap around;
        // the offset is tested before, so the subtraction cannot. With a size of 100, offset 90
        // and length 20 fail because only 10 remain. Extents that touch are accepted.
        if (extent.length == 0 || extent.offset < end || extent.offset > size ||
            extent.length > size - extent.offset) {
            return std::nullopt;
        }
        end = extent.offset + extent.length;
        total += extent.length;
        map.push_back(extent);
    }
    if (total != dataSize) {
        return std::nullopt;
    }
    return map;
}

bool ExtentCursor::place(
    std::span<const std::uint8_t> bytes,
    const std::function<bool(std::uint64_t, std::span<const std::uint8_t>)>& place) {
    while (!bytes.empty()) {
        if (index_ == map_.size()) {
            return false;
        }
        const Extent& extent = map_[index_];
        // With extents of 4 bytes at 0 and 4 at 10, a call with 6 bytes places 4 at 0 and 2 at 10.
        // index_ and within_ outlast the call, so the next byte goes to 12 and the blob may arrive
        // in pieces of any size.
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(extent.length - within_, bytes.size()));
        if (!place(extent.offset + within_, bytes.first(count))) {
            return false;
        }
        bytes = bytes.subspan(count);
        within_ += count;
        if (within_ == extent.length) {
            ++index_;
            within_ = 0;
        }
    }
    return true;
}

} // namespace orvane::archive_detail
