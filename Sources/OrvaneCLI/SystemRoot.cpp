/*
 * Turns an optional environment variable into a root folder and moves the standard system
 * locations below it. The inventory and the job folders are first built as for the real machine,
 * then each path passes through one helper that leaves paths in the home folder alone. With an
 * empty root the standard paths come back unchanged.
 */
#include "OrvaneCLI/SystemRoot.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

#include <cstdlib>
#include <stdexcept>

namespace orvane::cli {

SystemRoot SystemRoot::fromEnvironment() {
    const char* value = std::getenv("KESTRIN_SYSTEM_ROOT");
    if (value == nullptr || *value == '\0') {
        return SystemRoot();
    }
    const auto normal = PathUtil::normalize(value);
    if (!normal || !normal->starts_with('/')) {
        throw std::invalid_argument("KESTRIN_SYSTEM_ROOT must be an absolute path");
    }
    // "/" becomes the empty root, because joining would otherwise turn "/usr" into "//usr".
    return SystemRoot(*normal == "/" ? std::string() : *normal);
}

std::string SystemRoot::below(const std::string& folder, const std::string& home) const {
    if (path_.empty() || PathUtil::isSameOrInside(folder, home)) {
        return folder;
    }
    // Plain joining, so `folder` must itself begin with "/": root "/tmp/fix" and folder
    // "/usr/share" give "/tmp/fix/usr/share".
    return path_ + folder;
}

AppInventory SystemRoot::inventory(const std::string& home) const {
    if (path_.empty()) {
        return AppInventory(home);
    }
    const AppInventory standard(home);
    AppInventory::Options options;
    options.applicationDirectories = standard.applicationDirectories();
    for (auto& directory : *options.applicationDirectories) {
        directory.path = below(directory.path, home);
    }
    options.desktopEntryDirectories = standard.desktopEntryDirectories();
    for (auto& directory : *options.desktopEntryDirectories) {
        directory = below(directory, home);
    }
    options.packageStatus = below(standard.packageStatus(), home);
    // The package lists are the root's too, as its status is.
    options.packageRoot = path_;
    // The option stays unset when the standard inventory has none.
    if (standard.systemLibrary()) {
        options.systemLibrary = below(*standard.systemLibrary(), home);
    }
    return AppInventory(home, std::move(options));
}

std::vector<LaunchJobFolder> SystemRoot::launchJobFolders(const std::string& home) const {
    auto folders = LaunchJobFolder::standard(platform::PlaceMap::forHome(home));
    for (auto& folder : folders) {
        folder.path = below(folder.path, home);
    }
    return folders;
}

} // namespace orvane::cli
