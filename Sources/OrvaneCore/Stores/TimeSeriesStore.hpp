#pragma once

#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Stores/RetentionPolicy.hpp"
#include "OrvaneCore/Stores/SamplePoint.hpp"
#include "OrvaneCore/Stores/SeriesResolution.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The metric history of the machine in the main database: raw samples, one-minute,
// one-hour and one-day buckets, and the gaps in which nothing was sampled.
//
// The store keeps no state of its own beyond the shared database and the clock that
// automatic resolutions ask for "now": every fact lives in the ts_* tables, so any number
// of stores on one database behave as one. Every time in those tables is whole seconds
// since 1970, truncated toward zero. Every call is synchronous on the caller's thread and
// reports database failures as DatabaseError.
class TimeSeriesStore {
public:
    // One value to record for a series, identified by its metric and entity together.
    struct Sample {
        std::string metric; // dotted series name, e.g. "cpu.total"
        double value = 0;
        std::string unit;   // stored once, when the series is created
        std::string entity; // empty for a machine-wide series

        Sample(std::string metric, double value, std::string unit = {}, std::string entity = {})
            : metric(std::move(metric)), value(value), unit(std::move(unit)),
              entity(std::move(entity)) {}
    };

    // One entity of a per-entity metric over a window.
    struct EntityRanking {
        std::string entity;
        double average = 0;
        double peak = 0;
        friend bool operator==(const EntityRanking&, const EntityRanking&) = default;
    };

    // One sampling gap, at whole seconds.
    struct Gap {
        Date start;
        Date end;
        std::string reason;
        friend bool operator==(const Gap&, const Gap&) = default;
    };

    // The point budget of a chart whose caller names no resolution.
    static constexpr std::int64_t automaticPointBudget = 600;

    // Applies the "timeseries" migration (nothing when the tables are current); its
    // DatabaseError is passed on. `clock` is "now" for automatic resolutions only.
    explicit TimeSeriesStore(std::shared_ptr<Database> db, Clock clock = systemClock());

    const std::shared_ptr<Database>& db() const { return db_; }

    // --- Writing ---------------------------------------------------------------------

    // Stores every finite sample at the whole second of `at`, creating series as needed;
    // a later sample of the same series and second replaces an earlier one. One
    // transaction (joining one already open): the batch is stored whole or not at all.
    // An empty list opens no transaction.
    void record(const std::vector<Sample>& samples, Date at);
    // One gap row at the whole seconds of `from` and `to`; their order is not checked.
    void recordGap(Date from, Date to, const std::string& reason);
    // Distinct metric names, ascending by byte.
    std::vector<std::string> metrics();
    // Empties every table, watermarks included, in one transaction.
    void deleteAll();

    // --- Roll-up and retention -------------------------------------------------------

    // Aggregates complete buckets raw -> minute -> hour -> day behind per-level
    // watermarks, in one transaction; running it again with the same `now` changes
    // nothing, and an earlier `now` never moves a watermark back.
    void rollup(Date now);
    // Deletes every level's rows older than its retention, gaps that ended before the day
    // retention, and series left without rows, in one transaction. Returns the number of
    // data rows deleted (gaps and series are not counted).
    std::int64_t prune(const RetentionPolicy& policy, Date now);

    // --- Queries ---------------------------------------------------------------------

    // The finest level whose retention still covers `from` and whose bucket count over
    // the window stays within `maxPoints`; `day` when none does.
    static SeriesResolution bestResolution(Date from, Date to, std::int64_t maxPoints,
                                           const RetentionPolicy& policy, Date now);
    // One series in ascending time. At a bucket level the buckets not yet rolled up are
    // aggregated on the fly from the next finer level, so the chart reaches as far as that
    // level does. An unknown series gives an empty list and is not created.
    std::vector<SamplePoint> query(const std::string& metric, const std::string& entity, Date from,
                                   Date to,
                                   std::optional<SeriesResolution> resolution = std::nullopt);
    // The entities of `metric` (never the machine-wide one) over the window, highest
    // average first, ties by entity; at most `limit` of them. Rows not yet rolled up into
    // the chosen level are not counted.
    std::vector<EntityRanking>
    topEntities(const std::string& metric, Date from, Date to, std::int64_t limit,
                std::optional<SeriesResolution> resolution = std::nullopt);
    // Gaps overlapping the window, ascending by start.
    std::vector<Gap> gaps(Date from, Date to);

private:
    std::int64_t seriesID(const std::string& metric, const std::string& entity,
                          const std::string& unit);
    std::optional<std::int64_t> existingSeriesID(const std::string& metric,
                                                 const std::string& entity);
    void rollupLevel(SeriesResolution from, SeriesResolution to, std::int64_t now);
    SeriesResolution settle(std::optional<SeriesResolution> resolution, Date from, Date to) const;

    std::shared_ptr<Database> db_;
    Clock clock_;
};

} // namespace orvane
