#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Reading.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneMetrics/Snapshots/VolumeInfo.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace orvane {

// The mounted volumes and the block-storage throughput of one pass.
struct DiskSnapshot {
    std::vector<VolumeInfo> volumes;
    Reading readBytesPerSec;
    Reading writeBytesPerSec;
    std::uint64_t totalReadBytes = 0;
    std::uint64_t totalWrittenBytes = 0;

    // The first volume marked as the start-up volume.
    std::optional<VolumeInfo> root() const;

    // Built once per process; its readings carry the time of that first use.
    static const DiskSnapshot& empty();

    friend bool operator==(const DiskSnapshot&, const DiskSnapshot&) = default;
};

JSONValue toJSON(const DiskSnapshot& snapshot, DateForm dates = DateForm::secondsSince1970);
DiskSnapshot fromJSON(const JSONValue& value, std::type_identity<DiskSnapshot>);

} // namespace orvane
