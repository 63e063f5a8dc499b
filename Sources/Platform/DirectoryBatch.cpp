#include "Platform/DirectoryBatch.hpp"

#include <cstring>

namespace orvane::platform {

namespace {

// Layout of struct linux_dirent64: d_ino (8 bytes), d_off (8), d_reclen (2), d_type (1),
// then the zero-terminated name. Fields are copied out rather than cast in place.
constexpr std::size_t inodeOffset = 0;
constexpr std::size_t lengthOffset = 16;
constexpr std::size_t typeOffset = 18;
constexpr std::size_t nameOffset = 19;

} // namespace

DirectoryBatch::DirectoryBatch(std::size_t capacity)
    // Left as it comes: the kernel writes what it lists, and a buffer zeroed first would hold
    // all its pages for the reader's life, most of which a listing of a few names never needs.
    : capacity_(capacity), buffer_(std::make_unique_for_overwrite<std::byte[]>(capacity)) {}

long DirectoryBatch::fill(const SystemCalls& calls, int fd) {
    filled_ = 0;
    const ssize_t result = calls.getdents64(fd, buffer_.get(), capacity_);
    if (result > 0) {
        filled_ = static_cast<std::size_t>(result) > capacity_ ? capacity_
                                                               : static_cast<std::size_t>(result);
    }
    return static_cast<long>(result);
}

bool DirectoryBatch::next(std::size_t& offset, DirectoryRecord& record) const {
    if (offset + nameOffset > filled_) {
        return false;
    }
    const std::byte* start = buffer_.get() + offset;
    std::uint16_t length = 0;
    std::memcpy(&length, start + lengthOffset, sizeof length);
    if (length <= nameOffset || offset + length > filled_) {
        return false; // a malformed record ends the batch rather than reading past it
    }
    std::memcpy(&record.inode, start + inodeOffset, sizeof record.inode);
    std::memcpy(&record.type, start + typeOffset, sizeof record.type);
    const auto* name = reinterpret_cast<const char*>(start + nameOffset);
    record.name = std::string_view(name, ::strnlen(name, length - nameOffset));
    offset += length;
    return true;
}

} // namespace orvane::platform
