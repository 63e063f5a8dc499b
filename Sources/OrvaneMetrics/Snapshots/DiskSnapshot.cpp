/*
 * Finds the root volume of a disk snapshot, supplies the record for the time before sampling, and
 * converts snapshots to and from JSON.
 */
#include "OrvaneMetrics/Snapshots/DiskSnapshot.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

// Returns a copy of the first volume marked as root, so the result does not depend on the
// snapshot's lifetime; without one, as in empty(), there is no value.
std::optional<VolumeInfo> DiskSnapshot::root() const {
    for (const auto& volume : volumes) {
        if (volume.isRoot) {
            return volume;
        }
    }
    return std::nullopt;
}

const DiskSnapshot& DiskSnapshot::empty() {
    // The rates are unavailable readings rather than 0 B/s, which would look like an idle disk;
    // the totals are plain numbers and start at 0.
    static const DiskSnapshot value{
        {},
        Reading::unavailable("Not sampled yet", "B/s", Provenance::ioRegistry),
        Reading::unavailable("Not sampled yet", "B/s", Provenance::ioRegistry),
        0,
        0,
    };
    return value;
}

JSONValue toJSON(const DiskSnapshot& snapshot, DateForm dates) {
    return JSONValue::object({
        {"volumes", RecordJSON::array(snapshot.volumes, dates)},
        {"readBytesPerSec", toJSON(snapshot.readBytesPerSec, dates)},
        {"writeBytesPerSec", toJSON(snapshot.writeBytesPerSec, dates)},
        {"totalReadBytes", snapshot.totalReadBytes},
        {"totalWrittenBytes", snapshot.totalWrittenBytes},
    });
}

DiskSnapshot fromJSON(const JSONValue& value, std::type_identity<DiskSnapshot>) {
    // Filled by position: the read figure comes before the write figure in both pairs, and a swap
    // would still compile.
    return DiskSnapshot{
        value.requiredMember<std::vector<VolumeInfo>>("volumes"),
        value.requiredMember<Reading>("readBytesPerSec"),
        value.requiredMember<Reading>("writeBytesPerSec"),
        value.requiredMember<std::uint64_t>("totalReadBytes"),
        value.requiredMember<std::uint64_t>("totalWrittenBytes"),
    };
}

} // namespace orvane
