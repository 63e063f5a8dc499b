#pragma once

#include <cstdint>
#include <string>

namespace orvane::platform {

// Bits of `FileEvent::flags`. Their values are those of the file-event flags the stored
// positions and the interpreter of the storage side were written against; keep them.
namespace FileEventFlags {
// Everything below the folder may have changed (a folder appeared or moved in).
inline constexpr std::uint32_t mustScanSubDirs = 1;
// The source itself lost events or could not watch the folder.
inline constexpr std::uint32_t userDropped = 2;
// The kernel lost events (its queue overflowed).
inline constexpr std::uint32_t kernelDropped = 4;
inline constexpr std::uint32_t eventIdsWrapped = 8;
inline constexpr std::uint32_t historyDone = 16;
// A watched root was moved, renamed or deleted.
inline constexpr std::uint32_t rootChanged = 32;
inline constexpr std::uint32_t mount = 64;
inline constexpr std::uint32_t unmount = 128;
} // namespace FileEventFlags

// One folder-level change: the folder whose entries changed (a change to a file is
// reported for its folder), what is known about it, and the source's id for it.
struct FileEvent {
    std::string path;
    std::uint32_t flags = 0;
    std::uint64_t id = 0;

    friend bool operator==(const FileEvent&, const FileEvent&) = default;
};

} // namespace orvane::platform
