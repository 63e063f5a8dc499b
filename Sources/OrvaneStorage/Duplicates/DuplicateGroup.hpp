#pragma once

#include "OrvaneStorage/Model/IndexedItem.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// Files under one folder whose contents are identical, the one to keep first.
struct DuplicateGroup {
    // The logical size every file of the group has.
    std::int64_t size = 0;
    // SHA-256 of the whole content, 64 lower-case hexadecimal digits.
    std::string digest;
    // At least two rows; the first is the copy to keep.
    std::vector<IndexedItem> files;

    // The bytes removing every copy but the first would free: each copy's size, or its
    // private bytes where the scan measured fewer, so copies that share their blocks (reflinks)
    // do not promise space they do not hold. A group holds one name of each file, so a copy
    // with further names (hard links) stays on disk through them and frees nothing.
    std::int64_t wastedBytes() const {
        std::int64_t bytes = 0;
        for (std::size_t i = 1; i < files.size(); ++i) {
            if (files[i].linkCount <= 1) {
                bytes += std::min(size, files[i].privateSize.value_or(size));
            }
        }
        return bytes;
    }

    friend bool operator==(const DuplicateGroup&, const DuplicateGroup&) = default;
};

} // namespace orvane
