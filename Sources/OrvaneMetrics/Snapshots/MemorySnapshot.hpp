#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneMetrics/Snapshots/MemoryPressureLevel.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>

namespace orvane {

// Physical memory and swap of one pass.
struct MemorySnapshot {
    std::uint64_t totalBytes = 0;
    std::uint64_t appBytes = 0;
    std::uint64_t wiredBytes = 0;
    std::uint64_t compressedBytes = 0;
    std::uint64_t cachedBytes = 0;
    std::uint64_t freeBytes = 0;
    std::uint64_t usedBytes = 0;
    // Uncompressed over compressed size of what the compressor holds; absent when it is empty.
    std::optional<double> compressionRatio;
    MemoryPressureLevel pressure = MemoryPressureLevel::unknown;
    std::uint64_t swapTotalBytes = 0;
    std::uint64_t swapUsedBytes = 0;
    double swapInBytesPerSec = 0;
    double swapOutBytesPerSec = 0;
    double intervalSeconds = 0;

    // usedBytes of totalBytes in percent; 0 when totalBytes is 0.
    double usedPercent() const;

    static const MemorySnapshot& empty();

    friend bool operator==(const MemorySnapshot&, const MemorySnapshot&) = default;
};

JSONValue toJSON(const MemorySnapshot& snapshot, DateForm dates = DateForm::secondsSince1970);
MemorySnapshot fromJSON(const JSONValue& value, std::type_identity<MemorySnapshot>);

} // namespace orvane
