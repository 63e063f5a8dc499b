#pragma once

#include "OrvaneStorage/Archive/ArchivePhase.hpp"
#include "OrvaneStorage/Archive/Internal/CheckedObject.hpp"
#include "OrvaneStorage/Archive/Manifest.hpp"
#include "Platform/EntryCalls.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

namespace orvane::ZrkArchive {

// What the removal after archiving is to take, and how far it may trust what it sees.
struct RemovalPlan {
    const Manifest& manifest;
    // The folder that holds the item, by path and open, and the item's name there now.
    std::string folder;
    int folderFD = -1;
    std::string onDiskName;
    // A descriptor this run holds open on the item itself (its lock), or -1. The removal of a
    // file item reads through it, since any other of its own would hold the file open.
    int itemFD = -1;
    // Closes the run's own descriptors on a file item (`itemFD` among them) before its name
    // goes: a file removed while open stays on a FUSE volume as a hidden file, which would
    // keep the working folder from going.
    std::function<void()> releaseItem;
    const CheckedObjects& checked;
    // Objects of the item that running programs hold open or mapped, by their path on disk,
    // each with who holds it.
    std::map<std::string, std::string> heldBy;
    // Whether the volume keeps a change time that every write moves.
    bool changeTimeKept = true;
    // When the check began: a file stamped later than this, less the coarsest clock of a
    // file system, could have been written again with its stamps unchanged.
    struct timespec checkStarted {};
    // The name of the private folder a file read again waits in while it is read: made in the
    // item when it is a folder, else beside it.
    std::string workingName;
    std::shared_ptr<const platform::EntryCalls> entries = platform::EntryCalls::shared();
    // Told (removing, bytes read again, bytes to read again) while files are read again.
    Progress progress;
};

// One object the removal kept, by its manifest path, with why as a clause.
struct KeptObject {
    std::string path;
    std::string reason;
};

// Removes the objects the check saw, deepest first, each only while it is that object: the
// same inode of the same kind, size, modification and change time, and no program holds it
// open or mapped. The item is walked by folder descriptors, each folder opened without
// following a link and checked to be the folder the check saw, and every name is removed
// relative to its folder: a link put in place of a folder leads nowhere, so nothing outside
// the item is ever removed. Where the stamps could hide a write (a volume without a kept
// change time, or a file stamped within a clock tick of the check), a file is first moved
// into the private working folder and held under a write lease, then read again: it goes only
// when it holds the archive's content and nobody had it open or opened it meanwhile; else it
// is put back. Folders go when they are empty. Never throws.
std::vector<KeptObject> removeChecked(const RemovalPlan& plan);

} // namespace orvane::ZrkArchive
