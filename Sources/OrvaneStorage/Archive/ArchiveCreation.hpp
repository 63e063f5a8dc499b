#pragma once

#include "OrvaneStorage/Archive/ArchivePhase.hpp"
#include "OrvaneStorage/Archive/Manifest.hpp"
#include "Platform/EntryCalls.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {
class CompressionStop;
}

// Packing one file or folder of the user's home folder into an archive beside it, checking
// the archive against the item, putting it in place under the first free name and removing
// the item.
namespace orvane::ZrkArchive {

// The location refusal of the caller's safety policy: the message for a path it refuses.
using PathRefusal = std::function<std::optional<std::string>(const std::string& path)>;

struct CreateResult {
    std::string archive;
    Manifest manifest;
    // 0 when the placed file's size cannot be read.
    std::int64_t archiveBytes = 0;
    // Nothing is left at the item's path.
    bool removedOriginal = false;
    // At most one text, when the item could not be removed completely.
    std::vector<std::string> problems;
    // What the user should know of how the removal was checked (`uncheckedOthersNote`).
    std::vector<std::string> notes;
};

// The note of a run while programs ran whose open and mapped files could not be read here.
inline constexpr const char* uncheckedOthersNote =
    "Programs of other users could not be checked for files they hold open or mapped, so "
    "every file was read again before the original was removed.";

// Below this much free space on the item's volume no archive is started.
inline constexpr std::int64_t freeSpaceFloor = 64LL * 1024 * 1024;

// Why the item at `path` (absolute, without a trailing "/") may not be archived, or none.
// "Inside the home folder" is decided on the resolved folder that holds the item, so a link
// on the way cannot bring in an item from elsewhere.
std::optional<std::string> refusal(const std::string& path, const std::string& home,
                                   const PathRefusal& policy = nullptr);

// The first free archive name beside the item: name.zrk, then "name 2.zrk", "name 3.zrk", …;
// a name where anything, a dangling link included, lies is taken.
std::string destination(const std::string& path);

// Packs, verifies, places and removes the item. `openFiles` is the set of open paths taken
// shortly before (OpenFiles::paths). Between packing and removal the item lies under a hidden
// name beside it (".<name>.zrk-aside-XXXXXXXX"), so that nothing written through its path
// can be removed with it; it is refused when it cannot be moved there.
// Contract: throws ArchiveError with the item as it was, under its name; once the archive is
// in place the run goes to its end. The archive and its folder are on disk (fsync) before
// anything of the item is removed, and only the objects the check compared with the archive
// are removed, deepest first, each while it is still that object (inode, kind, size,
// modification and change time, its content where those stamps could hide a write, and
// every file's content while programs run whose holdings cannot be read here) and no
// program holds it open or mapped; whatever stays is put back under the item's name and
// named in `problems`. Sockets and device nodes are not archived and stay. A hidden partial
// file is removed on every failure. `entries` makes the renames (tests make them fail).
CreateResult
create(const std::string& path, const std::string& home, const PathRefusal& policy,
       const std::set<std::string>& openFiles, const std::string& appVersion,
       const std::shared_ptr<CompressionStop>& stop = nullptr, const Progress& progress = nullptr,
       const std::shared_ptr<const platform::EntryCalls>& entries = platform::EntryCalls::shared());

} // namespace orvane::ZrkArchive
