/*
 * Picks out of dpkg's status records the names of packages of which only the configuration
 * remains. The file variant adds a size cap and returns an empty set on failure, just as when no
 * package qualifies.
 */
#include "OrvaneStorage/Inventory/RemovedPackages.hpp"

#include "OrvaneStorage/Inventory/Internal/PackageStatusRecords.hpp"
#include "Platform/SystemFiles.hpp"

namespace orvane::RemovedPackages {
namespace {

// A full system's status file is a few megabytes.
constexpr std::size_t statusCap = 256 * 1024 * 1024;

} // namespace

std::set<std::string> inStatus(std::string_view text) {
    std::set<std::string> names;
    PackageStatusRecords::forEach(text, [&](std::string_view package, std::string_view status) {
        // "deinstall ok config-files" matches, "install ok installed" does not.
        if (status.ends_with(" config-files")) {
            names.emplace(package);
        }
    });
    return names;
}

std::set<std::string> read(const std::string& path) {
    const auto text =
        platform::SystemFiles::read(path, platform::SystemFiles::placedFile(statusCap));
    return text ? inStatus(*text) : std::set<std::string>{};
}

} // namespace orvane::RemovedPackages
