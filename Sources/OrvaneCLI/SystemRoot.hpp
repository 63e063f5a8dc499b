#pragma once

#include "OrvaneStorage/Evidence/LaunchJobFolder.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"

#include <string>
#include <vector>

namespace orvane::cli {

// Where the tool finds the system's own folders: the installed applications and services,
// the package lists and the System Data areas. Empty on a real system; the tests point
// `KESTRIN_SYSTEM_ROOT` at a fixture folder so that their results do not follow what the
// machine holds. The user's home folder is never below it.
class SystemRoot {
public:
    // From the environment. Throws std::invalid_argument when the variable is set to
    // anything but an absolute path: a relative root would read the working folder instead.
    static SystemRoot fromEnvironment();

    explicit SystemRoot(std::string path = {}) : path_(std::move(path)) {}

    // Empty, or an absolute path without a trailing separator.
    const std::string& path() const { return path_; }

    // The inventory of `home` with every system folder below the root.
    AppInventory inventory(const std::string& home) const;
    // The background-job folders of `home`, the system's below the root.
    std::vector<LaunchJobFolder> launchJobFolders(const std::string& home) const;

private:
    // `folder` below the root, unless it lies in `home`.
    std::string below(const std::string& folder, const std::string& home) const;

    std::string path_;
};

} // namespace orvane::cli
