#pragma once

#include "Platform/SystemCalls.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace orvane::platform {

// One raw directory record: the name's bytes (valid until the next fill) and what the
// directory itself knows of the name.
struct DirectoryRecord {
    std::string_view name;
    std::uint64_t inode = 0;
    unsigned char type = 0; // DT_* value
};

// A reusable buffer that getdents64 fills with as many records of a directory as fit,
// so that a directory costs a handful of calls instead of one per name.
class DirectoryBatch {
public:
    explicit DirectoryBatch(std::size_t capacity);

    std::size_t capacity() const { return capacity_; }

    // Reads the next records from the descriptor's position: the bytes filled, 0 at the
    // end of the directory, or -1 with errno set.
    long fill(const SystemCalls& calls, int fd);

    // Calls `visit` with every record of the last fill, in the kernel's order.
    template <typename Visit> void forEach(Visit&& visit) const {
        std::size_t offset = 0;
        DirectoryRecord record;
        while (next(offset, record)) {
            visit(record);
        }
    }

private:
    bool next(std::size_t& offset, DirectoryRecord& record) const;

    std::size_t capacity_;
    std::unique_ptr<std::byte[]> buffer_;
    std::size_t filled_ = 0;
};

} // namespace orvane::platform
