/*
 * Derives the used share of memory, supplies the blank record and converts the record to JSON and
 * back. The share is worked out on request from usedBytes and totalBytes and is not written to
 * JSON, so it follows whatever those two fields hold.
 */
#include "OrvaneMetrics/Snapshots/MemorySnapshot.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

double MemorySnapshot::usedPercent() const {
    // A blank record has a total of 0, and 0 / 0 in floating point would give NaN.
    if (totalBytes == 0) {
        return 0;
    }
    // Both counts become doubles before the division, as integer division would drop the fraction:
    // 4 of 16 gives 0.25, then 25. The result is not capped at 100.
    return static_cast<double>(usedBytes) / static_cast<double>(totalBytes) * 100;
}

const MemorySnapshot& MemorySnapshot::empty() {
    // The field initialisers in the struct supply the zeros and the unknown pressure level.
    static const MemorySnapshot value;
    return value;
}

JSONValue toJSON(const MemorySnapshot& snapshot, DateForm) {
    JSONValue::Object members{
        {"totalBytes", snapshot.totalBytes},
        {"appBytes", snapshot.appBytes},
        {"wiredBytes", snapshot.wiredBytes},
        {"compressedBytes", snapshot.compressedBytes},
        {"cachedBytes", snapshot.cachedBytes},
        {"freeBytes", snapshot.freeBytes},
        {"usedBytes", snapshot.usedBytes},
        {"pressure", toJSON(snapshot.pressure)},
        {"swapTotalBytes", snapshot.swapTotalBytes},
        {"swapUsedBytes", snapshot.swapUsedBytes},
        {"swapInBytesPerSec", snapshot.swapInBytesPerSec},
        {"swapOutBytesPerSec", snapshot.swapOutBytesPerSec},
        {"intervalSeconds", snapshot.intervalSeconds},
    };
    RecordJSON::putOptional(members, "compressionRatio", snapshot.compressionRatio);
    return JSONValue(std::move(members));
}

MemorySnapshot fromJSON(const JSONValue& value, std::type_identity<MemorySnapshot>) {
    // Order follows the struct, so compressionRatio sits before pressure. A pressure number that
    // names no level, such as 3, makes the whole read fail.
    return MemorySnapshot{
        value.requiredMember<std::uint64_t>("totalBytes"),
        value.requiredMember<std::uint64_t>("appBytes"),
        value.requiredMember<std::uint64_t>("wiredBytes"),
        value.requiredMember<std::uint64_t>("compressedBytes"),
        value.requiredMember<std::uint64_t>("cachedBytes"),
        value.requiredMember<std::uint64_t>("freeBytes"),
        value.requiredMember<std::uint64_t>("usedBytes"),
        value.optionalMember<double>("compressionRatio"),
        value.requiredMember<MemoryPressureLevel>("pressure"),
        value.requiredMember<std::uint64_t>("swapTotalBytes"),
        value.requiredMember<std::uint64_t>("swapUsedBytes"),
        value.requiredMember<double>("swapInBytesPerSec"),
        value.requiredMember<double>("swapOutBytesPerSec"),
        value.requiredMember<double>("intervalSeconds"),
    };
}

} // namespace orvane
