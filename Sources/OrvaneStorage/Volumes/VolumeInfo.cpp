/*
 * Derives a volume's used and purgeable figures from its stored capacities and carries the record
 * to JSON and back, with optional parts left out on writing and restored to their defaults on
 * reading.
 */
#include "OrvaneStorage/Volumes/VolumeInfo.hpp"

#include "Platform/VolumeSpace.hpp"

namespace orvane::storage {

std::int64_t VolumeInfo::usedBytes() const {
    return platform::usedSpace(totalBytes, availableBytes, reservedBytes);
}

std::optional<std::int64_t> VolumeInfo::purgeableEstimate() const {
    if (!availableForImportantUsage) {
        return std::nullopt;
    }
    // With 55 bytes available for important usage and 40 available, the estimate is 15; with 30
    // and 40 it is 0.
    return platform::differenceAtLeastZero(*availableForImportantUsage, availableBytes);
}

JSONValue toJSON(const VolumeInfo& volume) {
    JSONValue::Object object{
        {"mountPoint", JSONValue::from(volume.mountPoint)},
        {"name", JSONValue::from(volume.name)},
        {"filesystem", JSONValue::from(volume.filesystem)},
        {"totalBytes", JSONValue::from(volume.totalBytes)},
        {"availableBytes", JSONValue::from(volume.availableBytes)},
    };
    // Tests presence, not value: a figure of 0 is still written, so it stays distinct from an
    // absent one.
    if (volume.availableForImportantUsage) {
        object.emplace("availableForImportantUsage",
                       JSONValue::from(*volume.availableForImportantUsage));
    }
    if (volume.reservedBytes != 0) {
        object.emplace("reservedBytes", JSONValue::from(volume.reservedBytes));
    }
    return object;
}

VolumeInfo fromJSON(const JSONValue& json, std::type_identity<VolumeInfo>) {
    VolumeInfo volume;
    volume.mountPoint = json.requiredMember<std::string>("mountPoint");
    volume.name = json.requiredMember<std::string>("name");
    volume.filesystem = json.requiredMember<std::string>("filesystem");
    volume.totalBytes = json.requiredMember<std::int64_t>("totalBytes");
    volume.availableBytes = json.requiredMember<std::int64_t>("availableBytes");
    volume.availableForImportantUsage =
        json.optionalMember<std::int64_t>("availableForImportantUsage");
    // A missing key becomes 0, the value toJSON leaves out, so the round trip loses nothing.
    volume.reservedBytes = json.optionalMember<std::int64_t>("reservedBytes").value_or(0);
    return volume;
}

} // namespace orvane::storage
