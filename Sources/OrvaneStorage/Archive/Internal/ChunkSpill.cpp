/*
 * Parks chunks of bytes in an unnamed temporary file and later copies each one out to another
 * descriptor. put appends at end_ and returns the range it filled; moveTo takes such a range, so
 * it needs an earlier put that succeeded. Offsets are not used again after a chunk has moved out:
 * end_ only grows, and room comes back by punching holes.
 */
#include "OrvaneStorage/Archive/Internal/ChunkSpill.hpp"

#include "Platform/FullIO.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvane::archive_detail {

namespace {

[[noreturn]] void failWithErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Pieces of a copy the kernel does not make itself.
constexpr std::size_t copyPieceSize = 1024 * 1024;

} // namespace

ChunkSpill::ChunkSpill(const std::string& folder, std::uint64_t reserve)
    : folder_(folder), reserve_(reserve) {}

std::optional<ChunkSpill::Range> ChunkSpill::put(std::span<const std::uint8_t> bytes) {
    if (unusable_) {
        return std::nullopt;
    }
    if (!file_) {
        // O_TMPFILE makes a file without a name in the folder, so there is nothing to unlink
        // later. A failure is remembered in unusable_, and later calls answer none without trying
        // again.
        file_.reset(::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!file_) {
            unusable_ = true;
            return std::nullopt;
        }
    }
    // Free space is asked for at every chunk because it changes between calls. With a reserve of
    // 100 MB and a chunk of 4 MB, less than 104 MB available gives none, but a later put may
    // succeed again.
    struct statvfs volume {};
    if (::fstatvfs(file_.get(), &volume) != 0 ||
        std::uint64_t{volume.f_bavail} * volume.f_frsize < reserve_ + bytes.size()) {
        return std::nullopt;
    }
    if (!platform::FullIO::writeAt(file_.get(), bytes.data(), bytes.size(), end_)) {
        // What was written of it is written over by the next chunk.
        return std::nullopt;
    }
    const Range range{end_, bytes.size()};
    end_ += bytes.size();
    return range;
}

void ChunkSpill::moveTo(int fd, Range range) {
    auto from = static_cast<loff_t>(range.offset);
    std::uint64_t left = range.size;
    while (left > 0) {
        // The call moves `from` on by what it copied and, with no output offset given, writes at
        // the position of `fd` and moves that too. A short copy therefore just goes round again,
        // and the fallback below starts where the kernel stopped.
        const ssize_t copied = ::copy_file_range(file_.get(), &from, fd, nullptr, left, 0);
        if (copied > 0) {
            left -= static_cast<std::uint64_t>(copied);
            continue;
        }
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended inside the range; that sets no errno, so EIO is put there for
        // the exception. The four errors excluded here lead to the copy by hand, any other one
        // throws.
        if (copied == 0 ||
            (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) {
            if (copied == 0) {
                errno = EIO;
            }
            failWithErrno("copy the waiting chunk");
        }
        // Where the kernel does not copy between these files, the bytes pass through here.
        std::vector<std::uint8_t> piece(std::min<std::uint64_t>(left, copyPieceSize));
        // Runs until nothing is left, which ends the outer loop as well, so the kernel copy is not
        // tried again for this range.
        while (left > 0) {
            const std::size_t wanted = std::min<std::uint64_t>(left, piece.size());
            const ssize_t got = platform::FullIO::readAt(file_.get(), piece.data(), wanted,
                                                         static_cast<std::uint64_t>(from));
            if (got != static_cast<ssize_t>(wanted)) {
                if (got >= 0) {
                    errno = EIO;
                }
                failWithErrno("read the waiting chunk");
            }
            if (!platform::FullIO::write(
                    fd, std::string_view(reinterpret_cast<const char*>(piece.data()), wanted))) {
                failWithErrno("write");
            }
            from += static_cast<loff_t>(wanted);
            left -= wanted;
        }
    }
    // The room is given back at once; a volume that cannot punch holes keeps it until the end.
    ::fallocate(file_.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                static_cast<off_t>(range.offset), static_cast<off_t>(range.size));
}

} // namespace orvane::archive_detail
