#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Snapshots/DiskSnapshot.hpp"
#include "OrvaneMetrics/Snapshots/VolumeInfo.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Mounted volumes ("/proc/self/mountinfo" and statvfs) and the block devices' cumulative
// byte counters ("/proc/diskstats") below `root`. The volume list is reused for 15 seconds;
// the rates need two calls.
class DiskSampler {
public:
    struct IOCounters {
        std::uint64_t read = 0;
        std::uint64_t written = 0;
    };

    explicit DiskSampler(std::string root = "/");

    // Never fails: missing counters give unavailable rates and totals of 0.
    DiskSnapshot sample(Date now);

    // The volumes on block devices and ZFS pools, in mount order; a mount point listed twice, a
    // volume of capacity 0, an unreadable one and read-only package images are left out.
    static std::vector<VolumeInfo> volumes(const std::string& root = "/");
    // The sums over the physical disks (not their partitions, not loop or mapped devices);
    // absent when there is none.
    static std::optional<IOCounters> ioCounters(const std::string& root = "/");

private:
    struct Previous {
        std::uint64_t read = 0;
        std::uint64_t written = 0;
        Date time;
    };

    std::string root_;
    std::mutex lock_;
    std::optional<Previous> prev_;
    std::vector<VolumeInfo> cachedVolumes_;
    std::optional<Date> volumesAt_;
};

} // namespace orvane
