#pragma once
// What a screen asks of the stored metric history and what it gets back (AppModel::loadHistory),
// as plain values: screens never hold the history store itself.

#include "OrvaneCore/Stores/SamplePoint.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// How finely a loaded window is sampled: every raw sample, or one point per minute, hour or day
// whose `min` and `max` hold the spread of the samples rolled up into it.
enum class HistoryResolution { raw, minute, hour, day };

// One stored series: its dotted metric name ("cpu.total", "battery.charge") and its entity, empty
// for the machine-wide series, an application's stored name for the per-application ones.
struct HistorySeriesKey {
    std::string metric;
    std::string entity;
    friend bool operator==(const HistorySeriesKey&, const HistorySeriesKey&) = default;
};

// One read of the history over the window that ends now and reaches `span` seconds back.
struct HistoryRequest {
    // Each series is read at the one resolution chosen for the whole window.
    std::vector<HistorySeriesKey> series;
    // Per-entity metrics ("app.cpu") whose entities are ranked over the same window.
    std::vector<std::string> rankings;
    double span = 3600;
    // The most points a series may have; with the retention settings it chooses the finest
    // resolution that still covers the window.
    std::int64_t maxPoints = 600;
    // The most entities of each ranking.
    std::int64_t rankingLimit = 6;
};

// One entity of a ranking: its average and its peak over the window.
struct HistoryRanking {
    std::string entity;
    double average = 0;
    double peak = 0;
    friend bool operator==(const HistoryRanking&, const HistoryRanking&) = default;
};

// The answer to one request. `series` and `rankings` follow the request's order, one entry per
// entry asked for; a series or ranking that could not be read is empty, like one with no data.
struct HistoryResult {
    Date from;
    Date to;
    HistoryResolution resolution = HistoryResolution::raw;
    std::vector<std::vector<SamplePoint>> series;
    std::vector<std::vector<HistoryRanking>> rankings;
};

} // namespace orvane
