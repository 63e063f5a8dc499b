/*
 * Answers how warm the machine ran over a past window, using the recorded series. The window and
 * the resolution are settled first and shared by the series queries, so the parts of the answer
 * can be compared. The thermal state series is read next and decides whether there is an answer at
 * all. After that temperature, fan, busiest apps and recording gaps are each queried on their own,
 * and one that finds nothing leaves the others standing.
 */
#include "OrvaneAssistantData/AppDataSource.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace orvane {

namespace {

constexpr double shortestHours = 0.25;
constexpr double longestHours = 720;
constexpr std::int64_t pointBudget = 2'000;
constexpr double longestRawStepSeconds = 120;
constexpr double lastRawPointSeconds = 10;
constexpr std::int64_t correlatedApps = 5;
constexpr std::size_t listedGaps = 6;

const RetentionPolicy historyRetention{21'600, 604'800, 7'776'000, 63'072'000};

// The window asked for, kept between a quarter of an hour and thirty days; a value that is
// not a number asks for the shortest.
double windowHours(double hours) {
    // The explicit test is needed because comparisons with a value that is not a number are false,
    // so it would pass through std::min unchanged. Examples: -3 gives 0.25, 5 stays 5, and
    // infinity gives 720.
    if (std::isnan(hours) || hours <= shortestHours) {
        return shortestHours;
    }
    return std::min(hours, longestHours);
}

// A failing query counts as one that found nothing.
template <typename Query>
auto orNothing(const std::shared_ptr<TimeSeriesStore>& store, Query query)
    -> decltype(query(*store)) {
    // The braces build an empty value of the query's own result type, which the trailing return
    // type names; callers therefore see no difference between no store, a failed query and no
    // data.
    if (!store) {
        return {};
    }
    try {
        return query(*store);
    } catch (...) {
        return {};
    }
}

// The minutes spent at each thermal state: at raw resolution a point lasts until the next
// one, at most two minutes, and the last one ten seconds; a bucket lasts its length and
// counts at the worst state within it.
std::array<double, 4> minutesPerLevel(const std::vector<SamplePoint>& points,
                                      SeriesResolution resolution) {
    // The index is the thermal level, from 0 for nominal to 3 for critical; temperatureHistory
    // reads the slots in that order.
    std::array<double, 4> minutes{};
    const bool raw = resolution == SeriesResolution::raw;
    for (std::size_t index = 0; index < points.size(); ++index) {
        double seconds = static_cast<double>(rawValue(resolution));
        if (raw) {
            // Raw points at 0, 30 and 400 seconds count 30, 120 and 10 seconds: the cap keeps a
            // pause in recording from being credited to the state before it. Comparing index + 1
            // with the size also keeps the look at the next point inside the vector.
            seconds = index + 1 < points.size()
                          ? std::min(points[index + 1].time.secondsSince(points[index].time),
                                     longestRawStepSeconds)
                          : lastRawPointSeconds;
        }
        // A bucket's average could hide a short critical spell, so its maximum is taken. Rounding
        // turns the stored number into a level, for example 1.6 into 2.
        const double level = std::round(raw ? points[index].value : points[index].max);
        // Written so that a value that is not a number counts as nominal.
        const auto slot = level >= 3 ? 3 : level >= 0 ? static_cast<std::size_t>(level) : 0;
        // Levels above 3 have been put in the critical slot and negative ones in the nominal slot,
        // so the index stays within the array.
        minutes[slot] += seconds / 60;
    }
    return minutes;
}

} // namespace

// The window ends now and starts the given hours earlier, after windowHours has limited them. The
// stop token is not consulted.
JSONValue AppDataSource::temperatureHistory(double hours, std::stop_token) noexcept {
    return guarded([&] {
        const double h = windowHours(hours);
        // Read once, so that every query ends at the same instant.
        const Date now = clock_();
        const Date from = now.addingSeconds(-h * 3'600);
        const auto resolution =
            TimeSeriesStore::bestResolution(from, now, pointBudget, historyRetention, now);

        const auto states = orNothing(timeSeries_, [&](TimeSeriesStore& store) {
            return store.query("thermal.state", "", from, now, resolution);
        });
        if (states.empty()) {
            return JSONValue::object({
                {"available", false},
                {"hours", h},
                {"reason", "Kestrin has no recorded thermal history for this period (it records "
                           "only while running)"},
            });
        }
        const auto minutes = minutesPerLevel(states, resolution);

        JSONValue::Object answer;
        // The limited window is reported, not the request: someone who asks for 2000 hours is told
        // 720.
        answer["hours"] = h;
        answer["thermal_state_minutes"] = JSONValue::object({
            {"nominal", rounded(minutes[0], 1)},
            {"fair", rounded(minutes[1], 1)},
            {"serious", rounded(minutes[2], 1)},
            {"critical", rounded(minutes[3], 1)},
        });

        const auto temperatures = orNothing(timeSeries_, [&](TimeSeriesStore& store) {
            return store.query("temp.cpu", "", from, now, resolution);
        });
        if (!temperatures.empty()) {
            // Starting from the infinities lets the first point replace both bounds; the list is
            // not empty here, so the loop does run.
            double lowest = std::numeric_limits<double>::infinity();
            double highest = -std::numeric_limits<double>::infinity();
            double sum = 0;
            for (const auto& point : temperatures) {
                lowest = std::min(lowest, point.min);
                highest = std::max(highest, point.max);
                // Each point weighs the same, whatever time it covers. Two buckets averaging 50
                // and 60, with a lowest minimum of 42 and a highest maximum of 81, give 42, 55 and
                // 81.
                sum += point.value;
            }
            answer["cpu_temperature"] = JSONValue::object({
                {"min_c", rounded(lowest, 0)},
                {"avg_c", rounded(sum / static_cast<double>(temperatures.size()), 0)},
                {"max_c", rounded(highest, 0)},
                // Every processor temperature this platform records comes from the kernel's
                // sensor files (hwmon, thermal zones), its documented interface.
                {"provenance", std::string(rawValue(Provenance::publicAPI))},
            });
        } else {
            // The reason comes from the present snapshot, not from the period asked about. The
            // status is copied because the snapshot may be a temporary that ends with this
            // statement.
            const auto status = latest_().thermal.cpuTemperature.status;
            answer["cpu_temperature"] =
                missing(status.reason().value_or("no CPU temperature was recorded in this period"));
        }

        // One entity is asked for, so a machine with several fans still gets a single fan entry.
        const auto fans = orNothing(timeSeries_, [&](TimeSeriesStore& store) {
            return store.topEntities("fan.rpm", from, now, 1, resolution);
        });
        if (!fans.empty()) {
            answer["fan"] = JSONValue::object({{"avg_rpm", rounded(fans.front().average, 0)},
                                               {"max_rpm", rounded(fans.front().peak, 0)}});
        } else {
            const auto status = latest_().thermal.fanStatus;
            answer["fan"] = missing(status.reason().value_or("no fan speed was recorded"));
        }

        JSONValue::Array correlated;
        for (const auto& app : orNothing(timeSeries_, [&](TimeSeriesStore& store) {
                 return store.topEntities("app.cpu", from, now, correlatedApps, resolution);
             })) {
            correlated.push_back(JSONValue::object({{"name", app.entity},
                                                    {"avg_cpu_percent", rounded(app.average, 1)},
                                                    {"peak_cpu_percent", rounded(app.peak, 1)}}));
        }
        // Written even when empty, so the key is present in every answer that has thermal data.
        answer["correlated_processes"] = std::move(correlated);
        answer["correlation_note"] = "apps with the highest average CPU in the same period; "
                                     "correlation, not proven cause. Ambient temperature is not "
                                     "measurable.";

        JSONValue::Array gaps;
        // Gaps are looked up by time alone, without the resolution. The first six are listed in
        // the order the store returns them.
        for (const auto& gap : orNothing(
                 timeSeries_, [&](TimeSeriesStore& store) { return store.gaps(from, now); })) {
            if (gaps.size() == listedGaps) {
                break;
            }
            gaps.push_back(JSONValue::object({{"from", gap.start.iso8601()},
                                              {"to", gap.end.iso8601()},
                                              {"reason", gap.reason}}));
        }
        answer["gaps"] = std::move(gaps);
        return JSONValue(std::move(answer));
    });
}

} // namespace orvane
