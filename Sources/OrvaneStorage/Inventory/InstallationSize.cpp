/*
 * Measures an installation in one of two ways: a package by adding up what its file list names,
 * any other kind by the tree at its location.
 */
#include "OrvaneStorage/Inventory/InstallationSize.hpp"

#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "Platform/InstalledPackageFiles.hpp"
#include "Platform/ResolvedPath.hpp"

#include <sys/stat.h>

namespace orvane {

std::int64_t installedSize(const AppInstallation& installation,
                           const platform::InstalledPackageFiles& packages,
                           const std::string& systemRoot) {
    if (installation.kind != AppInstallKind::package) {
        if (installation.location.empty()) {
            return 0;
        }
        // A snap's "current" is a link to the revision in use, which is what is measured.
        return SystemData::sizeOnDisk(
            platform::resolvedPath(installation.location).value_or(installation.location));
    }
    std::int64_t bytes = 0;
    for (const auto& path : packages.filesOf(installation.name)) {
        struct stat status {};
        // `lstat` does not follow links, so a listed link counts with its own blocks and not with
        // its target's.
        if (::lstat((systemRoot + path).c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
            // `st_blocks` counts units of 512 bytes, so this is the space allocated and not the
            // file's length: 8 blocks are 4096 bytes, even for a file of one byte.
            bytes += static_cast<std::int64_t>(status.st_blocks) * 512;
        }
    }
    return bytes;
}

} // namespace orvane
