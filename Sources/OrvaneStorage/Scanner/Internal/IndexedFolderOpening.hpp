#pragma once

#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "Platform/FileDescriptor.hpp"

#include <optional>
#include <string>

namespace orvane {

// Opens an indexed folder without following links, for a rescan. Nothing when the folder
// is gone (its rows may go); throws StorageError::cannotOpen with the system's error number
// when it is there but cannot be opened (its rows must stay).
std::optional<platform::FileDescriptor> openIndexedFolder(const SafeFS& fs,
                                                          const std::string& path);

// The outermost folder that is gone, from `folder` (gone itself) up through its indexed
// parents: a tree deleted whole is dropped whole, whichever of its folders a mark named. A
// parent that cannot be examined counts as there.
std::string outermostGoneFolder(const SafeFS& fs, const StorageIndex& index,
                                const IndexedItem& folder);

} // namespace orvane
