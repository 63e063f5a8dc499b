#pragma once

#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "Platform/FileDescriptor.hpp"

#include <optional>
#include <string>

namespace orvane {

// Opens an indexed folder without following links, for a rescan. Nothing when the folder
// is gone (its rows may go); throws StorageError::cannotOpen with the system's error number
// when it is there but cannot be opened (its rows must stay).
std::optional<platform::FileDescriptor> openIndexedFolder(const SafeFS& fs,
                                                          const std::string& path);

} // namespace orvane
