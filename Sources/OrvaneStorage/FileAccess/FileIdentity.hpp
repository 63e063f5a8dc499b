#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "Platform/FileKey.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/stat.h>
#include <type_traits>

namespace orvane {

// Which object on disk a path named when it was reviewed, so that a later action can
// tell whether the object there is still the same one.
struct FileIdentity {
    platform::FileKey key;
    bool isDirectory = false;

    // Of the object `status` describes.
    static FileIdentity of(const struct stat& status);

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// {"dev", "inode", "isDirectory"}, all required when reading.
JSONValue toJSON(const FileIdentity& identity);
FileIdentity fromJSON(const JSONValue& value, std::type_identity<FileIdentity>);

} // namespace orvane

template <> struct std::hash<orvane::FileIdentity> {
    std::size_t operator()(const orvane::FileIdentity& identity) const noexcept {
        std::size_t seed = std::hash<std::int64_t>{}(identity.key.dev);
        const auto combine = [&seed](std::size_t value) {
            seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        };
        combine(std::hash<std::uint64_t>{}(identity.key.inode));
        combine(std::hash<bool>{}(identity.isDirectory));
        return seed;
    }
};
