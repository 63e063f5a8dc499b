#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// What removing an entry would give back, in allocated bytes.
struct FreeableBytes {
    // Everything below the entry and the entry itself, each file once, and a file with
    // several names only when all its names lie inside the entry.
    std::int64_t freed = 0;
    // The files below the entry that also have a name outside it: their blocks stay.
    std::int64_t keptElsewhere = 0;
};

// Measures the entry `name` of the open folder `dirFD` without following links and without
// leaving its file system. Nothing when the entry cannot be examined; a subfolder that cannot
// be read adds nothing.
std::optional<FreeableBytes> freeableBytes(int dirFD, std::string_view name) noexcept;

} // namespace orvane
