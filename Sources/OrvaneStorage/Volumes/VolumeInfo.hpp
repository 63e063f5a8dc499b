#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

// The metrics side has an unrelated record of the same name in namespace orvane; this one
// lives in the storage side's own namespace.
namespace orvane::storage {

// The volume that holds a path, with its capacities.
struct VolumeInfo {
    std::string mountPoint;
    // The volume's label, or the mount point when it has none.
    std::string name;
    // The file-system type name as the system reports it ("ext4", "btrfs").
    std::string filesystem;
    std::int64_t totalBytes = 0;
    // Free space an ordinary user can write.
    std::int64_t availableBytes = 0;
    // Free space counting what the system can free on demand; no system here publishes it.
    std::optional<std::int64_t> availableForImportantUsage;
    // Free blocks the file system keeps back for the administrator (ext4 reserves 5 % by
    // default): neither used by a file nor available to an ordinary user.
    std::int64_t reservedBytes = 0;

    // Total minus available minus the reserve, never below 0.
    std::int64_t usedBytes() const;
    // Important-usage figure minus available, never below 0; absent without that figure.
    std::optional<std::int64_t> purgeableEstimate() const;
    // Exactly "apfs", compared case-sensitively.
    bool isAPFS() const { return filesystem == "apfs"; }

    friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
};

// Keys equal the field names; "availableForImportantUsage" is left out when absent and
// "reservedBytes" when it is 0, and both may be missing when decoding.
JSONValue toJSON(const VolumeInfo& volume);
VolumeInfo fromJSON(const JSONValue& json, std::type_identity<VolumeInfo>);

} // namespace orvane::storage
