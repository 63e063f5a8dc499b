#pragma once

#include "Platform/FileAttributes.hpp"
#include "Platform/SystemCalls.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::platform {

// What the extent map of one regular file says about its bytes on disk.
struct ExtentUsage {
    // 0 on success, otherwise the error number of the failing step.
    int error = 0;
    // The file system keeps no extent map (FIEMAP refused with EOPNOTSUPP, ENOTTY or EINVAL).
    bool unsupported = false;
    // The file has more extents than the reader looks at; the sums below are partial.
    bool capped = false;
    // Logical bytes mapped by extents, all of them and those shared with other files.
    std::int64_t bytes = 0;
    std::int64_t sharedBytes = 0;
    // Logical bytes stored compressed (encoded extents), and an estimate of the bytes
    // those extents take on disk: the map gives no physical length, so each distinct
    // compressed extent counts the distance to the next one of the same file on disk,
    // at most its logical length, and the last one its logical length.
    std::int64_t encodedBytes = 0;
    std::int64_t encodedDiskBytes = 0;
};

// Reads extent maps (FS_IOC_FIEMAP) of regular files into one reused buffer, stopping after
// a fixed number of extents per file, so that a badly fragmented file costs a bounded
// number of calls. One reader serves one thread at a time.
class ExtentReader {
public:
    static constexpr std::size_t defaultMaximumExtents = 4096;

    explicit ExtentReader(std::size_t maximumExtents = defaultMaximumExtents);

    std::size_t maximumExtents() const { return maximumExtents_; }

    // The extent usage of the regular file `name` in `dirFD`. The file is opened without
    // following a link, without blocking and without becoming a terminal, and mapped only
    // when it is still the regular file that `expected` describes (ESTALE otherwise).
    ExtentUsage read(const SystemCalls& calls, int dirFD, const char* name,
                     const FileAttributes& expected);

private:
    std::size_t maximumExtents_;
    std::vector<std::uint64_t> buffer_; // struct fiemap with its extents, 8-byte aligned
    // (physical, logical length) of the compressed extents of the file being read.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> encoded_;
};

} // namespace orvane::platform
