#include "OrvaneCore/Application/SpaceReserve.hpp"

#include "OrvaneCore/Application/DataFileError.hpp"
#include "Platform/DataFile.hpp"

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

std::optional<std::string> keep(const std::filesystem::path& root) {
    if (!root.is_absolute()) {
        return std::nullopt;
    }
    const auto path = file(root);
    if (const mode_t foreign = platform::foreignFileType(path); foreign != 0) {
        return DataFileError::foreignSentence(path, foreign);
    }
    struct stat status {};
    // Blocks, not the length: a reserve that is only a hole would free nothing.
    if (::lstat(path.c_str(), &status) == 0 &&
        static_cast<std::uint64_t>(status.st_blocks) * 512 >= reserveBytes) {
        return std::nullopt;
    }
    // Whenever the room is there: a volume that is never far from full is the one that
    // needs it, and the next command gives it back the moment the volume is full.
    const auto available = freeBytes(root);
    if (!available || *available < reserveBytes) {
        return std::nullopt;
    }
    const platform::DataFileOpening reserve =
        platform::openDataFile(path, O_WRONLY | O_CREAT, 0600);
    if (reserve.foreignType != 0) {
        return DataFileError::sentence(path, reserve);
    }
    if (reserve.descriptor &&
        ::posix_fallocate(reserve.descriptor.get(), 0, static_cast<off_t>(reserveBytes)) != 0) {
        ::unlink(path.c_str());
    }
    return std::nullopt;
}

bool release(const std::filesystem::path& root) {
    // Only a reserve frees room; whatever else stands at its name is the user's.
    return root.is_absolute() && platform::foreignFileType(file(root)) == 0 &&
           ::unlink(file(root).c_str()) == 0;
}

bool volumeIsFull(const std::filesystem::path& path) {
    const auto available = freeBytes(path);
    return available && *available < reserveBytes;
}

} // namespace orvane::SpaceReserve
