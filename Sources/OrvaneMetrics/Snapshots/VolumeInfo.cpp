#include "OrvaneMetrics/Snapshots/VolumeInfo.hpp"

namespace orvane {

double VolumeInfo::freePercent() const {
    if (totalBytes == 0) {
        return 0;
    }
    return static_cast<double>(availableBytes) / static_cast<double>(totalBytes) * 100;
}

std::uint64_t VolumeInfo::usedBytes() const {
    return availableBytes > totalBytes ? 0 : totalBytes - availableBytes;
}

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
    });
}

VolumeInfo fromJSON(const JSONValue& value, std::type_identity<VolumeInfo>) {
    return VolumeInfo{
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
}

} // namespace orvane
