#pragma once

#include "OrvaneStorage/Archive/Internal/CheckedObject.hpp"
#include "OrvaneStorage/Archive/Manifest.hpp"

#include <map>
#include <string>
#include <time.h>
#include <vector>

namespace orvane::ZrkArchive {

// What the removal after archiving is to take, and how far it may trust what it sees.
struct RemovalPlan {
    const Manifest& manifest;
    // The folder that holds the item, and the item's name there now.
    std::string folder;
    std::string onDiskName;
    const CheckedObjects& checked;
    // Objects of the item that running programs hold open or mapped, by their path on disk,
    // each with who holds it.
    std::map<std::string, std::string> heldBy;
    // Whether the volume keeps a change time that every write moves.
    bool changeTimeKept = true;
    // When the check began: a file stamped later than this, less the coarsest clock of a
    // file system, could have been written again with its stamps unchanged.
    struct timespec checkStarted {};
};

// One object the removal kept, by its manifest path, with why as a clause.
struct KeptObject {
    std::string path;
    std::string reason;
};

// Removes the objects the check saw, deepest first, each only while it is that object: the
// same inode of the same kind, size, modification and change time, and no program holds it
// open or mapped. Where the stamps could hide a write (a volume without a kept change time,
// or a file stamped within a clock tick of the check), a file's content is read again and
// must be the archive's. Folders go when they are empty. Never throws.
std::vector<KeptObject> removeChecked(const RemovalPlan& plan);

} // namespace orvane::ZrkArchive
