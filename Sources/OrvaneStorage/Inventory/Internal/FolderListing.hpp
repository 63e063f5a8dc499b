#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The names in one folder ("." and ".." left out), in the order the system lists them;
// nothing when it cannot be listed.
std::optional<std::vector<std::string>> folderNames(const std::string& path);

// Whether `path` is a folder, following a symbolic link.
bool isFolder(const std::string& path);

} // namespace orvane
