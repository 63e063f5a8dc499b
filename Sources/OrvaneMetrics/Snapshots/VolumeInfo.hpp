#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <cstdint>
#include <string>
#include <type_traits>

namespace orvane {

// One mounted volume as the metrics side sees it (the storage side has its own record).
struct VolumeInfo {
    // Also the record's list key.
    std::string mountPoint;
    std::string name;
    // The volume format's description; empty when none is published.
    std::string fileSystem;
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
    std::uint64_t availableForImportantBytes = 0;
    std::uint64_t purgeableEstimateBytes = 0;
    bool isInternal = false;
    bool isRemovable = false;
    bool isRoot = false;
    // Free blocks the file system keeps back for the administrator: neither used by a file
    // nor available to an ordinary user.
    std::uint64_t reservedBytes = 0;

    const std::string& id() const { return mountPoint; }
    // availableBytes of totalBytes in percent; 0 for a volume of capacity 0.
    double freePercent() const;
    // What files hold: totalBytes minus availableBytes minus reservedBytes, never below 0
    // (as df counts it).
    std::uint64_t usedBytes() const;

    friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
};

JSONValue toJSON(const VolumeInfo& volume, DateForm dates = DateForm::secondsSince1970);
VolumeInfo fromJSON(const JSONValue& value, std::type_identity<VolumeInfo>);

} // namespace orvane
