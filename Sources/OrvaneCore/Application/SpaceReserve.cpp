#include "OrvaneCore/Application/SpaceReserve.hpp"

#include "Platform/FileDescriptor.hpp"

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvane::SpaceReserve {

namespace {

// Free bytes this user may still write on the volume of `path`; nothing when unknown.
std::optional<std::uint64_t> freeBytes(const std::filesystem::path& path) {
    struct statvfs volume {};
    if (::statvfs(path.c_str(), &volume) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

} // namespace

std::filesystem::path file(const std::filesystem::path& root) {
    return root / ".space-reserve";
}

void keep(const std::filesystem::path& root) {
    if (!root.is_absolute()) {
        return;
    }
    const auto path = file(root);
    struct stat status {};
    // Blocks, not the length: a reserve that is only a hole would free nothing.
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_blocks) * 512 >= reserveBytes) {
        return;
    }
    // Whenever the room is there: a volume that is never far from full is the one that
    // needs it, and the next command gives it back the moment the volume is full.
    const auto available = freeBytes(root);
    if (!available || *available < reserveBytes) {
        return;
    }
    const platform::FileDescriptor reserve(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!reserve) {
        return;
    }
    if (::posix_fallocate(reserve.get(), 0, static_cast<off_t>(reserveBytes)) != 0) {
        ::unlink(path.c_str());
    }
}

bool release(const std::filesystem::path& root) {
    return root.is_absolute() && ::unlink(file(root).c_str()) == 0;
}

bool volumeIsFull(const std::filesystem::path& path) {
    const auto available = freeBytes(path);
    return available && *available < reserveBytes;
}

} // namespace orvane::SpaceReserve
