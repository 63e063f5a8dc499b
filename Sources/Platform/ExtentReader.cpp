/*
 * Adds up how a file's data lies on disk, from the extents that the kernel's FIEMAP call reports.
 * read opens the file, confirms it is the expected one, walks its extents in batches, and then
 * works out the disk space of the encoded ones from their physical positions. The buffer and the
 * list of encoded extents are members reused by each read, so reads on one reader must not
 * overlap.
 */
#include "Platform/ExtentReader.hpp"

#include "Platform/FileDescriptor.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <linux/fiemap.h>

namespace orvane::platform {
namespace {

// Extents asked for per call: a few calls for a file in many pieces, one for most files.
constexpr std::size_t extentsPerCall = 256;

// Without the cap, a length above the signed maximum would turn negative in the cast.
std::int64_t clampedBytes(std::uint64_t bytes) {
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max()));
}

} // namespace

// At least one extent is allowed, so that read gets to ask the kernel once. The buffer size is
// rounded up to whole units of eight bytes.
ExtentReader::ExtentReader(std::size_t maximumExtents)
    : maximumExtents_(std::max<std::size_t>(maximumExtents, 1)),
      buffer_((sizeof(struct fiemap) + extentsPerCall * sizeof(struct fiemap_extent) + 7) / 8) {}

ExtentUsage ExtentReader::read(const SystemCalls& calls, int dirFD, const char* name,
                               const FileAttributes& expected) {
    ExtentUsage usage;
    // O_NONBLOCK keeps the open from waiting on a pipe, and O_NOFOLLOW refuses a symbolic link as
    // the last part of the name.
    constexpr int openFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    const FileDescriptor file(calls.openat(dirFD, name, openFlags));
    if (!file) {
        usage.error = errno;
        return usage;
    }
    struct stat status {};
    if (calls.fstat(file.get(), &status) != 0) {
        usage.error = errno;
        return usage;
    }
    // The name may have come to mean another file since the expected attributes were taken. The
    // check uses the open descriptor, which cannot change its file afterwards.
    if (!S_ISREG(status.st_mode) || status.st_ino != expected.inode ||
        static_cast<std::int64_t>(status.st_dev) != expected.device) {
        usage.error = ESTALE;
        return usage;
    }

    encoded_.clear();
    auto* map = reinterpret_cast<struct fiemap*>(buffer_.data());
    std::uint64_t start = 0;
    std::size_t seen = 0;
    bool last = false;
    while (!last) {
        if (seen >= maximumExtents_) {
            usage.capped = true;
            break;
        }
        std::fill(buffer_.begin(), buffer_.end(), 0);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = 0; // no sync: data not yet written belongs to this file alone
        // With a maximum of 300, the first call asks for 256 extents and the second for 44; if the
        // last extent is still not seen, the result is marked as capped.
        map->fm_extent_count =
            static_cast<std::uint32_t>(std::min(extentsPerCall, maximumExtents_ - seen));
        if (calls.fiemap(file.get(), map) != 0) {
            usage.error = errno;
            usage.unsupported = errno == EOPNOTSUPP || errno == ENOTTY || errno == EINVAL;
            return usage;
        }
        if (map->fm_mapped_extents == 0) {
            // Nothing is mapped from this offset on, as in an empty file.
            break;
        }
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const struct fiemap_extent& extent = map->fm_extents[i];
            usage.bytes += clampedBytes(extent.fe_length);
            if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0) {
                usage.sharedBytes += clampedBytes(extent.fe_length);
            }
            // An extent of unknown location has no usable physical address, which the grouping
            // below depends on.
            if ((extent.fe_flags & FIEMAP_EXTENT_ENCODED) != 0 &&
                (extent.fe_flags & FIEMAP_EXTENT_UNKNOWN) == 0) {
                usage.encodedBytes += clampedBytes(extent.fe_length);
                encoded_.emplace_back(extent.fe_physical, extent.fe_length);
            }
            if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) {
                last = true;
            }
            // The next call continues where the last reported extent ends.
            start = extent.fe_logical + extent.fe_length;
        }
        seen += map->fm_mapped_extents;
    }

    // Pieces of one compressed extent referenced more than once take its disk bytes once.
    std::sort(encoded_.begin(), encoded_.end());
    for (std::size_t i = 0; i < encoded_.size(); ++i) {
        if (i > 0 && encoded_[i].first == encoded_[i - 1].first) {
            continue;
        }
        // The disk size is not reported, so it is taken as the length or the distance to the next
        // different start, whichever is smaller. Length 131072 at 4096 with the next start at
        // 12288 counts as 8192; the highest start has no next one and counts its length.
        std::uint64_t disk = encoded_[i].second;
        for (std::size_t j = i + 1; j < encoded_.size(); ++j) {
            if (encoded_[j].first != encoded_[i].first) {
                disk = std::min(disk, encoded_[j].first - encoded_[i].first);
                break;
            }
        }
        usage.encodedDiskBytes += clampedBytes(disk);
    }
    return usage;
}

} // namespace orvane::platform
