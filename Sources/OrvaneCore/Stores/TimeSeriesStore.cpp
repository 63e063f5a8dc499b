#include "OrvaneCore/Stores/TimeSeriesStore.hpp"

#include "OrvaneCore/Text/NumericConversion.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <string_view>

namespace orvane {
namespace {

// One script, never edited once released: later changes append scripts.
const std::vector<std::string>& migrationScripts() {
    static const std::vector<std::string> scripts{
        "CREATE TABLE ts_series (id INTEGER PRIMARY KEY, metric TEXT NOT NULL, "
        "entity TEXT NOT NULL DEFAULT '', unit TEXT NOT NULL DEFAULT '', "
        "UNIQUE (metric, entity));"
        "CREATE TABLE ts_raw (series INTEGER NOT NULL, t INTEGER NOT NULL, v REAL NOT NULL, "
        "PRIMARY KEY (series, t)) WITHOUT ROWID;"
        "CREATE TABLE ts_gap (id INTEGER PRIMARY KEY, start_t INTEGER NOT NULL, "
        "end_t INTEGER NOT NULL, reason TEXT NOT NULL);"
        "CREATE TABLE ts_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE ts_minute (series INTEGER NOT NULL, t INTEGER NOT NULL, v REAL NOT NULL, "
        "vmin REAL NOT NULL, vmax REAL NOT NULL, n INTEGER NOT NULL, "
        "PRIMARY KEY (series, t)) WITHOUT ROWID;"
        "CREATE TABLE ts_hour (series INTEGER NOT NULL, t INTEGER NOT NULL, v REAL NOT NULL, "
        "vmin REAL NOT NULL, vmax REAL NOT NULL, n INTEGER NOT NULL, "
        "PRIMARY KEY (series, t)) WITHOUT ROWID;"
        "CREATE TABLE ts_day (series INTEGER NOT NULL, t INTEGER NOT NULL, v REAL NOT NULL, "
        "vmin REAL NOT NULL, vmax REAL NOT NULL, n INTEGER NOT NULL, "
        "PRIMARY KEY (series, t)) WITHOUT ROWID;"};
    return scripts;
}

// The statements of one level, built once so that the database's statement cache keys on
// the same texts every time. Point queries name their columns bucket, mean, low, high and
// samples, so that one lenient reader serves stored rows and live aggregates alike and no
// alias shadows a table column.
struct Level {
    std::string table;
    std::int64_t seconds = 0;
    std::string watermarkKey;
    std::string prune;
    std::string points;
    std::string top;
    // Aggregating this level's rows into buckets of the next coarser level's length: the
    // roll-up insert and the live tail of a query. Empty for the coarsest level.
    std::string rollupInto;
    std::string tail;
};

using Levels = std::array<Level, 4>;

// How rows of one level summarise into a coarser bucket: raw rows are plain samples,
// bucket rows carry their own counts and are weighted by them, so that a coarse mean is the
// true mean of the raw samples behind it and its count still counts raw samples.
std::string aggregates(SeriesResolution source) {
    if (source == SeriesResolution::raw) {
        return "avg(v) AS mean, min(v) AS low, max(v) AS high, count(*) AS samples";
    }
    return "sum(v * n) / sum(n) AS mean, min(vmin) AS low, max(vmax) AS high, sum(n) AS samples";
}

const Levels& levels() {
    static const Levels built = [] {
        Levels result;
        for (std::size_t index = 0; index < allSeriesResolutions.size(); ++index) {
            const auto resolution = allSeriesResolutions[index];
            Level& level = result[index];
            switch (resolution) {
            case SeriesResolution::raw:
                level.table = "ts_raw";
                break;
            case SeriesResolution::minute:
                level.table = "ts_minute";
                break;
            case SeriesResolution::hour:
                level.table = "ts_hour";
                break;
            case SeriesResolution::day:
                level.table = "ts_day";
                break;
            }
            level.seconds = rawValue(resolution);
            level.watermarkKey = "rollup_" + level.table;
            level.prune = fmt::format("DELETE FROM {} WHERE t < ?", level.table);
            const bool isRaw = resolution == SeriesResolution::raw;
            level.points =
                isRaw ? "SELECT t AS bucket, v AS mean FROM ts_raw WHERE series = ? AND t >= ? "
                        "AND t <= ? ORDER BY t"
                      : fmt::format("SELECT t AS bucket, v AS mean, vmin AS low, vmax AS high, n "
                                    "AS samples FROM {} WHERE series = ? AND t >= ? AND t <= ? "
                                    "ORDER BY t",
                                    level.table);
            level.top = fmt::format(
                "SELECT s.entity AS entity, avg(d.v) AS average, max(d.{}) AS peak FROM {} AS d "
                "JOIN ts_series AS s ON s.id = d.series WHERE s.metric = ? AND s.entity <> '' "
                "AND d.t >= ? AND d.t <= ? GROUP BY s.entity ORDER BY average DESC, entity "
                "LIMIT ?",
                isRaw ? "v" : "vmax", level.table);
        }
        for (std::size_t index = 0; index + 1 < result.size(); ++index) {
            Level& source = result[index];
            const Level& destination = result[index + 1];
            const auto L = destination.seconds;
            const auto summary = aggregates(allSeriesResolutions[index]);
            // Driving the range by series lets the primary key (series, t) serve it, so a
            // periodic roll-up reads only the new rows instead of the whole source level.
            source.rollupInto =
                fmt::format("INSERT OR REPLACE INTO {0} (series, t, v, vmin, vmax, n) "
                            "SELECT series, (t / {1}) * {1}, {2} FROM {3} "
                            "WHERE series IN (SELECT id FROM ts_series) AND t >= ? AND t < ? "
                            "GROUP BY series, t / {1}",
                            destination.table, L, summary, source.table);
            source.tail = fmt::format(
                "SELECT (t / {0}) * {0} AS bucket, {1} FROM {2} WHERE series = ? AND t >= ? AND "
                "t <= ? GROUP BY t / {0} ORDER BY bucket",
                L, summary, source.table);
        }
        return result;
    }();
    return built;
}

const Level& level(SeriesResolution resolution) {
    for (std::size_t index = 0; index < allSeriesResolutions.size(); ++index) {
        if (allSeriesResolutions[index] == resolution) {
            return levels()[index];
        }
    }
    return levels().back();
}

const Level& finer(SeriesResolution resolution) {
    for (std::size_t index = 1; index < allSeriesResolutions.size(); ++index) {
        if (allSeriesResolutions[index] == resolution) {
            return levels()[index - 1];
        }
    }
    return levels().front();
}

// A watermark is the decimal text of a whole second: an optional sign, then digits only,
// within 64 bits. Anything else - a missing row, a number stored as such, an empty or
// damaged text - is 0, which re-aggregates from the beginning rather than skipping data.
std::int64_t parseWatermark(const SQLValue& stored) {
    const auto text = stored.textValue();
    if (!text) {
        return 0;
    }
    return platform::signedWholeNumber<std::int64_t>(*text).value_or(0);
}

// Lenient column reads: stored rows are ours, but a damaged or foreign row must degrade to a
// plausible point rather than fail the whole chart.
std::int64_t readTime(const SQLValue& value) {
    return value.intValue().value_or(0);
}

SamplePoint readPoint(const Row& row) {
    const double mean = row["mean"].doubleValue().value_or(0);
    return SamplePoint(Date(static_cast<double>(readTime(row["bucket"]))), mean,
                       row["low"].doubleValue(), row["high"].doubleValue(),
                       row["samples"].intValue().value_or(1));
}

} // namespace

TimeSeriesStore::TimeSeriesStore(std::shared_ptr<Database> db, Clock clock)
    : db_(std::move(db)), clock_(std::move(clock)) {
    db_->migrate("timeseries", migrationScripts());
}

// --- Writing -------------------------------------------------------------------------

// Contract: returns the id of the series (metric, entity), creating it with `unit` when it
// does not exist; an existing series keeps the unit it was created with. Runs inside the
// caller's transaction, so a created series disappears with a rolled-back batch.
std::int64_t TimeSeriesStore::seriesID(const std::string& metric, const std::string& entity,
                                       const std::string& unit) {
    if (const auto existing = existingSeriesID(metric, entity)) {
        return *existing;
    }
    db_->execute("INSERT INTO ts_series (metric, entity, unit) VALUES (?, ?, ?)",
                 {metric, entity, unit});
    return db_->lastInsertRowID();
}

std::optional<std::int64_t> TimeSeriesStore::existingSeriesID(const std::string& metric,
                                                              const std::string& entity) {
    return db_->scalar("SELECT id FROM ts_series WHERE metric = ? AND entity = ?", {metric, entity})
        .intValue();
}

// Contract: every finite sample of the batch is stored at the one whole second of `at`, or
// none is. Non-finite values are skipped before their series is looked up, so they never
// create a series. Within the batch the last sample of a series wins, as does a later batch
// for the same second.
void TimeSeriesStore::record(const std::vector<Sample>& samples, Date at) {
    if (samples.empty()) {
        return;
    }
    const std::int64_t second = at.wholeSeconds();
    db_->transaction([&] {
        for (const auto& sample : samples) {
            if (!std::isfinite(sample.value)) {
                continue;
            }
            const auto series = seriesID(sample.metric, sample.entity, sample.unit);
            db_->execute("INSERT OR REPLACE INTO ts_raw (series, t, v) VALUES (?, ?, ?)",
                         {series, second, sample.value});
        }
    });
}

void TimeSeriesStore::recordGap(Date from, Date to, const std::string& reason) {
    db_->execute("INSERT INTO ts_gap (start_t, end_t, reason) VALUES (?, ?, ?)",
                 {from.wholeSeconds(), to.wholeSeconds(), reason});
}

std::vector<std::string> TimeSeriesStore::metrics() {
    std::vector<std::string> names;
    for (const auto& row : db_->query("SELECT DISTINCT metric FROM ts_series ORDER BY metric")) {
        if (auto name = row["metric"].textValue()) {
            names.push_back(std::move(*name));
        }
    }
    return names;
}

// Contract: either every ts_* table is empty afterwards or none has changed. The watermarks
// go too, so the next roll-up starts again from time 0.
void TimeSeriesStore::deleteAll() {
    db_->transaction([&] {
        for (const char* table :
             {"ts_raw", "ts_minute", "ts_hour", "ts_day", "ts_gap", "ts_series", "ts_meta"}) {
            db_->execute(fmt::format("DELETE FROM {}", table));
        }
    });
}

// --- Roll-up and retention -----------------------------------------------------------

// Contract: all three levels and their watermarks advance together or not at all. Each
// level reads what the finer one wrote a moment earlier in the same transaction; its cut
// never lies beyond the finer level's, so it only ever sees complete finer buckets.
void TimeSeriesStore::rollup(Date now) {
    const std::int64_t second = now.wholeSeconds();
    db_->transaction([&] {
        rollupLevel(SeriesResolution::raw, SeriesResolution::minute, second);
        rollupLevel(SeriesResolution::minute, SeriesResolution::hour, second);
        rollupLevel(SeriesResolution::hour, SeriesResolution::day, second);
    });
}

// Contract: writes every bucket of `to` that ended by `now` and starts at or after the
// watermark, from all rows of `from` in it, replacing what was there; then moves the
// watermark to the start of the running bucket. A watermark at or beyond that start is left
// alone, so watermarks never move backwards.
void TimeSeriesStore::rollupLevel(SeriesResolution from, SeriesResolution to, std::int64_t now) {
    const Level& source = level(from);
    const Level& destination = level(to);
    const std::int64_t watermark = parseWatermark(
        db_->scalar("SELECT value FROM ts_meta WHERE key = ?", {destination.watermarkKey}));
    const std::int64_t cut = now / destination.seconds * destination.seconds;
    if (watermark >= cut) {
        return;
    }
    db_->execute(source.rollupInto, {watermark, cut});
    db_->execute("INSERT OR REPLACE INTO ts_meta (key, value) VALUES (?, ?)",
                 {destination.watermarkKey, std::to_string(cut)});
}

// Contract: deletes by age alone, neither rolling up first nor touching the watermarks; all
// deletions of the call commit together or none does.
std::int64_t TimeSeriesStore::prune(const RetentionPolicy& policy, Date now) {
    return db_->transaction([&] {
        std::int64_t deleted = 0;
        for (const auto resolution : allSeriesResolutions) {
            const std::int64_t cutoff =
                saturatingInt64(now.secondsSince1970 - policy.seconds(resolution));
            db_->execute(level(resolution).prune, {cutoff});
            deleted += db_->changes();
        }
        db_->execute("DELETE FROM ts_gap WHERE end_t < ?",
                     {saturatingInt64(now.secondsSince1970 - policy.daySeconds)});
        db_->execute("DELETE FROM ts_series WHERE NOT EXISTS (SELECT 1 FROM ts_raw WHERE series "
                     "= ts_series.id) AND NOT EXISTS (SELECT 1 FROM ts_minute WHERE series = "
                     "ts_series.id) AND NOT EXISTS (SELECT 1 FROM ts_hour WHERE series = "
                     "ts_series.id) AND NOT EXISTS (SELECT 1 FROM ts_day WHERE series = "
                     "ts_series.id)");
        return deleted;
    });
}

// --- Queries -------------------------------------------------------------------------

SeriesResolution TimeSeriesStore::bestResolution(Date from, Date to, std::int64_t maxPoints,
                                                 const RetentionPolicy& policy, Date now) {
    const double span = to.secondsSince(from);
    const double age = now.secondsSince(from);
    const auto budget = static_cast<double>(maxPoints);
    if (age <= policy.rawSeconds && span * 0.5 <= budget) {
        return SeriesResolution::raw;
    }
    if (age <= policy.minuteSeconds && span / 60 <= budget) {
        return SeriesResolution::minute;
    }
    if (age <= policy.hourSeconds && span / 3600 <= budget) {
        return SeriesResolution::hour;
    }
    return SeriesResolution::day;
}

// The automatic choice deliberately uses the default retention, not the user's settings:
// it must pick a level the data is expected to exist at, whatever was configured.
SeriesResolution TimeSeriesStore::settle(std::optional<SeriesResolution> resolution, Date from,
                                         Date to) const {
    if (resolution) {
        return *resolution;
    }
    return bestResolution(from, to, automaticPointBudget, RetentionPolicy{}, clock_());
}

// Contract: points of one series in ascending time, at most one per bucket. Stored buckets
// come first; the live tail starts one bucket after the last of them (or at `from`), so a
// roll-up between the two reads neither duplicates nor loses a bucket.
std::vector<SamplePoint> TimeSeriesStore::query(const std::string& metric,
                                                const std::string& entity, Date from, Date to,
                                                std::optional<SeriesResolution> resolution) {
    const auto chosen = settle(resolution, from, to);
    const auto series = existingSeriesID(metric, entity);
    if (!series) {
        return {};
    }
    const std::int64_t fromS = from.wholeSeconds();
    const std::int64_t toS = to.wholeSeconds();
    const Level& stored = level(chosen);

    std::vector<SamplePoint> points;
    for (const auto& row : db_->query(stored.points, {*series, fromS, toS})) {
        points.push_back(readPoint(row));
    }
    if (chosen == SeriesResolution::raw) {
        return points;
    }
    const std::int64_t tailStart =
        points.empty()
            ? fromS
            : saturatingAdd(saturatingInt64(points.back().time.secondsSince1970), stored.seconds);
    const auto live = db_->query(finer(chosen).tail, {*series, std::max(fromS, tailStart), toS});
    for (const auto& row : live) {
        SamplePoint point = readPoint(row);
        // Only the first point may reach back before the tail start (the bucket holding
        // `from`); behind stored buckets that would repeat one of them.
        if (point.time.secondsSince1970 < static_cast<double>(tailStart) && !points.empty()) {
            continue;
        }
        points.push_back(point);
    }
    return points;
}

std::vector<TimeSeriesStore::EntityRanking>
TimeSeriesStore::topEntities(const std::string& metric, Date from, Date to, std::int64_t limit,
                             std::optional<SeriesResolution> resolution) {
    // SQLite reads a negative LIMIT as "no limit"; at most a negative number is none.
    if (limit <= 0) {
        return {};
    }
    const auto chosen = settle(resolution, from, to);
    std::vector<EntityRanking> ranking;
    for (const auto& row :
         db_->query(level(chosen).top, {metric, from.wholeSeconds(), to.wholeSeconds(), limit})) {
        ranking.push_back({row["entity"].textValue().value_or(std::string()),
                           row["average"].doubleValue().value_or(0),
                           row["peak"].doubleValue().value_or(0)});
    }
    return ranking;
}

std::vector<TimeSeriesStore::Gap> TimeSeriesStore::gaps(Date from, Date to) {
    std::vector<Gap> found;
    for (const auto& row :
         db_->query("SELECT start_t, end_t, reason FROM ts_gap WHERE end_t >= ? AND start_t <= ? "
                    "ORDER BY start_t, id",
                    {from.wholeSeconds(), to.wholeSeconds()})) {
        found.push_back({Date(static_cast<double>(readTime(row["start_t"]))),
                         Date(static_cast<double>(readTime(row["end_t"]))),
                         row["reason"].textValue().value_or(std::string())});
    }
    return found;
}

} // namespace orvane
