#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/stat.h>

namespace orvane::platform {

// Which file a name leads to, the same for every hard link of it: its device and inode.
struct FileKey {
    // st_dev, widened with its sign.
    std::int64_t dev = 0;
    std::uint64_t inode = 0;

    // Of the object `status` describes.
    static FileKey of(const struct stat& status) {
        return FileKey{static_cast<std::int64_t>(status.st_dev),
                       static_cast<std::uint64_t>(status.st_ino)};
    }

    friend auto operator<=>(const FileKey&, const FileKey&) = default;
};

} // namespace orvane::platform

// Device first, then inode, mixed as boost::hash_combine does.
template <> struct std::hash<orvane::platform::FileKey> {
    std::size_t operator()(const orvane::platform::FileKey& key) const noexcept {
        std::size_t seed = std::hash<std::int64_t>{}(key.dev);
        seed ^= std::hash<std::uint64_t>{}(key.inode) + 0x9e3779b97f4a7c15ULL + (seed << 6) +
                (seed >> 2);
        return seed;
    }
};
