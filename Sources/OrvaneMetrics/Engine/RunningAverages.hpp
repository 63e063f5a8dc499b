#pragma once

#include "OrvaneCore/Stores/TimeSeriesStore.hpp"
#include "OrvaneMetrics/Snapshots/AppUsage.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvane {

// The running sums of every stored series between two history flushes: one entry per series
// (metric and entity), never the individual values, so memory stays flat however long the
// history interval. Values that are not finite never enter a sum.
class RunningAverages {
public:
    struct Entry {
        double sum = 0;
        std::int64_t n = 0;
        std::string unit;
        std::string entity;
        std::string metric;
    };

    // Adds the machine-wide series and fan speeds of one pass.
    void add(const SystemSnapshot& snapshot);
    // Adds one value to a series; the unit and entity of an existing series stay as first given.
    void add(const std::string& metric, const std::string& entity, const std::string& unit,
             double value);

    // One averaged sample per series that received a value.
    std::vector<TimeSeriesStore::Sample> averages() const;
    void clear() { entries_.clear(); }
    bool isEmpty() const { return entries_.empty(); }
    const std::map<std::string, Entry>& entries() const { return entries_; }

    // The application series of one process pass: the first `topEntityCount` applications by
    // processor share, memory and power (stable rankings), less those below their floor.
    static std::vector<TimeSeriesStore::Sample>
    applicationSamples(const std::vector<AppUsage>& apps, std::int64_t topEntityCount);

private:
    std::map<std::string, Entry> entries_;
};

} // namespace orvane
