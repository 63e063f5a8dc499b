#include "OrvaneStorage/Inventory/InstallationSize.hpp"

#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "Platform/InstalledPackageFiles.hpp"

#include <sys/stat.h>

namespace orvane {

std::int64_t installedSize(const AppInstallation& installation,
                           const platform::InstalledPackageFiles& packages) {
    if (installation.kind != AppInstallKind::package) {
        return installation.location.empty() ? 0 : SystemData::sizeOnDisk(installation.location);
    }
    std::int64_t bytes = 0;
    for (const auto& path : packages.filesOf(installation.name)) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
            bytes += static_cast<std::int64_t>(status.st_blocks) * 512;
        }
    }
    return bytes;
}

} // namespace orvane
