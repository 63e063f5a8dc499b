/*
 * Computes the derived figures of a volume record and carries the record to and from JSON. Both
 * figures come from the stored byte counts at each call, so they follow later changes to the
 * fields. Writing and reading use the same member names; reading insists on every member except
 * the reserve.
 */
#include "OrvaneMetrics/Snapshots/VolumeInfo.hpp"

#include "Platform/VolumeSpace.hpp"

#include <algorithm>
#include <limits>

namespace orvane {

double VolumeInfo::freePercent() const {
    if (totalBytes == 0) {
        return 0;
    }
    // Converted before dividing, since whole-number division would give 0 for any partly free
    // volume: 250 of 1000 bytes gives 25.
    return static_cast<double>(availableBytes) / static_cast<double>(totalBytes) * 100;
}

std::uint64_t VolumeInfo::usedBytes() const {
    // Stops at the largest signed value; a plain cast of a larger count would turn negative and
    // upset the subtraction.
    const auto signedBytes = [](std::uint64_t bytes) {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max()));
    };
    return static_cast<std::uint64_t>(platform::usedSpace(
        signedBytes(totalBytes), signedBytes(availableBytes), signedBytes(reservedBytes)));
}

// The date form is left unnamed because the record holds no dates.
JSONValue toJSON(const VolumeInfo& volume, DateForm) {
    return JSONValue::object({
        {"mountPoint", volume.mountPoint},
        {"name", volume.name},
        {"fileSystem", volume.fileSystem},
        {"totalBytes", volume.totalBytes},
        {"availableBytes", volume.availableBytes},
        {"availableForImportantBytes", volume.availableForImportantBytes},
        {"purgeableEstimateBytes", volume.purgeableEstimateBytes},
        {"isInternal", volume.isInternal},
        {"isRemovable", volume.isRemovable},
        {"isRoot", volume.isRoot},
        {"reservedBytes", volume.reservedBytes},
    });
}

VolumeInfo fromJSON(const JSONValue& value, std::type_identity<VolumeInfo>) {
    // The values are matched to the fields by position, so this order must follow the struct's
    // declaration; two swapped byte counts would still compile.
    VolumeInfo volume{
        value.requiredMember<std::string>("mountPoint"),
        value.requiredMember<std::string>("name"),
        value.requiredMember<std::string>("fileSystem"),
        value.requiredMember<std::uint64_t>("totalBytes"),
        value.requiredMember<std::uint64_t>("availableBytes"),
        value.requiredMember<std::uint64_t>("availableForImportantBytes"),
        value.requiredMember<std::uint64_t>("purgeableEstimateBytes"),
        value.requiredMember<bool>("isInternal"),
        value.requiredMember<bool>("isRemovable"),
        value.requiredMember<bool>("isRoot"),
    };
    // Records written before the reserve was counted apart have none.
    volume.reservedBytes = value.optionalMember<std::uint64_t>("reservedBytes").value_or(0);
    return volume;
}

} // namespace orvane
