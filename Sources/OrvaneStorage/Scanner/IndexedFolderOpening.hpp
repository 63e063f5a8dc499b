#pragma once

#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "Platform/FileDescriptor.hpp"

#include <optional>
#include <string>

namespace orvane {

// Whether a failed no-follow open of a folder means the folder is no longer there: nothing
// at the path, a component that is no longer a folder, or a component replaced by a link.
// Every other failure (denied access, no descriptors or memory left, an I/O error) says
// nothing about the folder's content, so its indexed rows must stay.
bool meansFolderIsGone(int errorNumber);

// Opens an indexed folder without following links, for a rescan. Nothing when the folder
// is gone (its rows may go); throws StorageError::cannotOpen with the system's error number
// when it is there but cannot be opened (its rows must stay).
std::optional<platform::FileDescriptor> openIndexedFolder(const SafeFS& fs,
                                                          const std::string& path);

} // namespace orvane
