#pragma once

#include "OrvaneStorage/Archive/Manifest.hpp"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane::ZrkArchive {

// The object at `path`, not following a final link; none when it cannot be examined.
std::optional<struct stat> examined(const std::string& path);

// The names in a folder in byte order, reached without following a link; empty when it
// cannot be listed.
std::vector<std::string> sortedNames(const std::string& folder);

// Whether an object is what the manifest entry lists: a regular file of its size, a folder,
// a symbolic link; anything for an entry of kind other.
bool arrivedAsListed(const struct stat& status, const Manifest::Entry& entry);

} // namespace orvane::ZrkArchive
