/*
 * Answers a question about one recorded metric as a single JSON object. The typed word picks a
 * table row that gives the series to query, the unit and a scale; the points keep their stored
 * units until the scale is applied for output. The same points then feed the extremes, the
 * average, the trend and a thinned list, while gaps in the recording are read separately. An empty
 * result returns early, because the averaging and trend code needs at least one point.
 */
#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace orvane::cli {

namespace {

// `word` is what the user types, `series` the stored name, and `unit` describes a value after
// multiplication by `scale`: 8'589'934'592 stored bytes of memory become 8 GB.
struct HistoryMetric {
    std::string_view word;
    std::string_view series;
    std::string_view unit;
    double scale;
};

// Memory and swap are binary gigabytes, free disk space decimal ones, as the system shows them.
constexpr HistoryMetric historyMetrics[] = {
    {"cpu-temp", "temp.cpu", "\u00b0C", 1},
    {"gpu-temp", "temp.gpu", "\u00b0C", 1},
    {"ssd-temp", "temp.ssd", "\u00b0C", 1},
    {"battery-temp", "temp.battery", "\u00b0C", 1},
    {"cpu", "cpu.total", "% of all cores", 1},
    {"load", "load.1m", "load average", 1},
    {"memory", "mem.used", "GB", 1.0 / 1'073'741'824},
    {"swap", "swap.used", "GB", 1.0 / 1'073'741'824},
    {"disk-free", "disk.available", "GB", 0.000000001},
    {"thermal-state", "thermal.state", "0 nominal \u2026 3 critical", 1},
    {"power", "power.system", "W", 1},
    {"battery", "battery.percent", "%", 1},
    {"gpu", "gpu.util", "%", 1},
    {"net-down", "net.rx", "MB/s", 0.000001},
    {"net-up", "net.tx", "MB/s", 0.000001},
};

// Windows are in hours: the shortest is 15 minutes and the longest 90 days.
constexpr double defaultHours = 6;
constexpr double fewestHours = 0.25;
constexpr double mostHours = 2160;
// Sets the thinning step and is not a ceiling: the printed list can hold more points than this.
constexpr std::size_t thinnedPoints = 120;
constexpr std::size_t listedGaps = 10;

// Halves round away from zero. With one digit, 41.26 becomes 412.6, then 413, then 41.3.
double rounded(double value, int digits) {
    const double factor = std::pow(10.0, digits);
    return std::round(value * factor) / factor;
}

// A missing, unreadable or not-a-number operand means the default window.
double windowHours(const Arguments& rest) {
    const auto parsed = rest.size() > 1 ? decimalNumber(rest[1]) : std::nullopt;
    // NaN needs its own test because std::clamp would hand it back: both of its comparisons are
    // false.
    if (!parsed || std::isnan(*parsed)) {
        return defaultHours;
    }
    // Out-of-range requests are moved to the nearest limit, so 0.1 becomes 0.25 and 5000 becomes
    // 2160. The output reports this adjusted figure.
    return std::clamp(*parsed, fewestHours, mostHours);
}

// Needs at least one point, since it divides by the count.
double mean(std::span<const SamplePoint> points) {
    double sum = 0;
    for (const auto& point : points) {
        sum += point.value;
    }
    return sum / static_cast<double>(points.size());
}

// Compares the mean of the first fifth with that of the last fifth; the slope is the
// least-squares fit over all points against time in hours.
JSONValue trend(std::span<const SamplePoint> points, double scale) {
    const std::size_t n = points.size();
    // Twelve points give fifths of two. Below five points, one is taken at each end, so a single
    // point is compared with itself and comes out steady.
    const std::size_t m = n >= 5 ? n / 5 : 1;
    const double average = mean(points);
    const double startAverage = mean(points.first(m));
    const double endAverage = mean(points.last(m));

    const auto hoursOf = [&](const SamplePoint& point) {
        // Measured from the first point. The fit centres these hours on their mean, so the choice
        // of origin does not alter the slope.
        return point.time.secondsSince(points.front().time) / 3600;
    };
    double meanX = 0;
    for (const auto& point : points) {
        meanX += hoursOf(point);
    }
    meanX /= static_cast<double>(n);
    double sxx = 0;
    double sxy = 0;
    for (const auto& point : points) {
        const double dx = hoursOf(point) - meanX;
        sxx += dx * dx;
        sxy += dx * (point.value - average);
    }
    // One point, or points that all share one time, have no spread to divide by; the slope is then
    // 0.
    const double slope = sxx > 0 ? sxy / sxx : 0;

    // Scaled before the comparison, because the threshold is in the displayed unit.
    const double delta = scale * (endAverage - startAverage);
    const double level = std::abs(scale * average);
    // A change below 5% of the average level counts as steady, with a floor of 0.05 for levels up
    // to 1. At an average of 60 the threshold is 3, so going from 58 to 62 is rising and from 59
    // to 61 steady.
    const double threshold = level <= 1 ? 0.05 : 0.05 * level;
    const char* direction = std::abs(delta) < threshold ? "steady"
                            : delta > 0                 ? "rising"
                                                        : "falling";
    return JSONValue::object({
        {"direction", direction},
        {"start_average", rounded(scale * startAverage, 1)},
        {"end_average", rounded(scale * endAverage, 1)},
        {"per_hour", rounded(scale * slope, 2)},
    });
}

// Gaps are an extra: if reading them fails, the list is emptied and the rest of the answer still
// goes out. Otherwise the first ten are kept, in the store's order.
JSONValue recordingGaps(TimeSeriesStore& store, Date from, Date to) {
    JSONValue::Array listed;
    try {
        for (const auto& gap : store.gaps(from, to)) {
            if (listed.size() == listedGaps) {
                break;
            }
            listed.push_back(JSONValue::object({{"from", gap.start.iso8601()},
                                                {"to", gap.end.iso8601()},
                                                {"reason", gap.reason}}));
        }
    } catch (const std::exception&) {
        listed.clear();
    }
    return listed;
}

// Sorts a copy of the words, so the table keeps its own order.
int printUsage() {
    std::vector<std::string_view> words;
    for (const auto& metric : historyMetrics) {
        words.push_back(metric.word);
    }
    std::ranges::sort(words);
    JSONValue::Array listed;
    for (const auto word : words) {
        listed.push_back(std::string(word));
    }
    printJSON(
        JSONValue::object({{"error", "usage: history <metric> [hours]"}, {"metrics", listed}}));
    return 64;
}

} // namespace

int agentHistory(const Arguments& rest) {
    // The end of the table stands for a missing word as well as an unknown one, so one test covers
    // both. Words must match exactly, including case.
    const auto metric = rest.empty() ? std::end(historyMetrics)
                                     : std::ranges::find(historyMetrics, std::string_view(rest[0]),
                                                         &HistoryMetric::word);
    if (metric == std::end(historyMetrics)) {
        return printUsage();
    }
    const double hours = windowHours(rest);

    // Opened only once the metric is known, so a usage error does not touch the database. A
    // failure to open is not caught here and reaches the caller.
    TimeSeriesStore store(Database::open(AppPaths::defaultPaths().database()));
    // Read once, so that the query and the gap list cover the same window.
    const Date to = Date::now();
    const Date from = to.addingSeconds(-hours * 3600);
    const auto resolution =
        TimeSeriesStore::bestResolution(from, to, /*maxPoints=*/1500, RetentionPolicy{}, to);
    const auto points =
        store.query(std::string(metric->series), /*entity=*/"", from, to, resolution);

    // Having no data is an answer, not a failure: status 0 with `available` false. Returning here
    // also protects the front() and back() calls below.
    if (points.empty()) {
        printJSON(JSONValue::object({
            {"metric", rest[0]},
            {"hours", hours},
            {"available", false},
            {"reason", "nothing recorded for this period (Kestrin records only while its app runs, "
                       "and a sensor may not exist on this computer)"},
        }));
        return 0;
    }

    const double scale = metric->scale;
    // Taken from each point's own min and max rather than its value, so the reported extremes may
    // lie outside the listed points.
    double smallest = points.front().min;
    double largest = points.front().max;
    for (const auto& point : points) {
        smallest = std::min(smallest, point.min);
        largest = std::max(largest, point.max);
    }
    // Whole-number division: 239 points give step 1 and are all listed, 240 give step 2 and 120
    // entries, 1500 give step 12 and 125. The last point may be skipped, which is why `latest` is
    // reported on its own.
    const std::size_t step = points.size() >= thinnedPoints ? points.size() / thinnedPoints : 1;
    JSONValue::Array thinned;
    for (std::size_t i = 0; i < points.size(); i += step) {
        thinned.push_back(JSONValue::object(
            {{"t", points[i].time.iso8601()}, {"v", rounded(points[i].value * scale, 1)}}));
    }

    // `samples` counts the points before thinning.
    printJSON(JSONValue::object({
        {"metric", rest[0]},
        {"unit", std::string(metric->unit)},
        {"hours", hours},
        {"available", true},
        {"samples", static_cast<std::int64_t>(points.size())},
        {"min", rounded(scale * smallest, 1)},
        {"average", rounded(scale * mean(points), 1)},
        {"max", rounded(scale * largest, 1)},
        {"latest", rounded(scale * points.back().value, 1)},
        {"trend", trend(points, scale)},
        {"points", thinned},
        {"gaps", recordingGaps(store, from, to)},
    }));
    return 0;
}

} // namespace orvane::cli
