/*
 * Lists a folder's entries and tests whether a path is a folder, through the POSIX calls and
 * without keeping any state.
 */
#include "OrvaneStorage/Inventory/Internal/FolderListing.hpp"

#include "Platform/DirectoryStream.hpp"

#include <dirent.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace orvane {

std::optional<std::vector<std::string>> folderNames(const std::string& path) {
    const platform::DirectoryStream directory(::opendir(path.c_str()));
    // Kept apart from an empty folder, which gives an empty vector.
    if (directory == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    return names;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    // A dangling link makes stat fail and so counts as no folder.
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace orvane
