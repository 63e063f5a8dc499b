// The history reads of the screens' charts: off the GUI thread, into plain values.

#include "OrvaneApp/Model/Shell/AppModelHistory.hpp"

#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"

#include <exception>
#include <stop_token>
#include <utility>

namespace orvane {

namespace {

// The switch has no default, so a compiler can warn when a new resolution is not mapped.
HistoryResolution historyResolution(SeriesResolution resolution) {
    switch (resolution) {
    case SeriesResolution::raw:
        return HistoryResolution::raw;
    case SeriesResolution::minute:
        return HistoryResolution::minute;
    case SeriesResolution::hour:
        return HistoryResolution::hour;
    case SeriesResolution::day:
        return HistoryResolution::day;
    }
    // Reached only by a value outside the four enumerators.
    return HistoryResolution::raw;
}

// Keeps the store's order and moves the names out of `ranked`, which is taken by value for that
// purpose.
std::vector<HistoryRanking> historyRanking(std::vector<TimeSeriesStore::EntityRanking> ranked) {
    std::vector<HistoryRanking> rows;
    rows.reserve(ranked.size());
    for (auto& entry : ranked) {
        rows.push_back({std::move(entry.entity), entry.average, entry.peak});
    }
    return rows;
}

// Every read of `request` from `store`, one after the other; stops early (leaving the rest
// empty) once `stop` is requested. A failed read counts as no data.
HistoryResult readHistory(TimeSeriesStore& store, const HistoryRequest& request,
                          const RetentionPolicy& retention, Date to, std::stop_token stop) {
    HistoryResult result;
    result.to = to;
    // With `to` at 12:00 and a span of 3600 seconds, `from` is 11:00.
    result.from = to.addingSeconds(-request.span);
    const auto resolution =
        TimeSeriesStore::bestResolution(result.from, to, request.maxPoints, retention, to);
    result.resolution = historyResolution(resolution);
    // Both lists get their full size before any read, so entry n always answers request n. If a
    // stop comes after the first of three series, the other two and all the rankings stay empty
    // but present.
    result.series.resize(request.series.size());
    result.rankings.resize(request.rankings.size());
    // The stop is checked between reads; a query already running is allowed to finish.
    for (std::size_t index = 0; index < request.series.size() && !stop.stop_requested(); ++index) {
        const auto& key = request.series[index];
        try {
            result.series[index] = store.query(key.metric, key.entity, result.from, to, resolution);
        } catch (const std::exception&) {
            result.series[index].clear();
        }
    }
    for (std::size_t index = 0; index < request.rankings.size() && !stop.stop_requested();
         ++index) {
        // Caught per ranking, so one failure does not cost the others their rows.
        try {
            result.rankings[index] = historyRanking(store.topEntities(
                request.rankings[index], result.from, to, request.rankingLimit, resolution));
        } catch (const std::exception&) {
            result.rankings[index].clear();
        }
    }
    return result;
}

} // namespace

// Store, retention settings and the window's end are captured at the call, so a wait before the
// work starts does not shift the window. The returned handle cancels the load.
TaskHandle AppModel::loadHistory(HistoryRequest request, QObject* receiver,
                                 std::function<void(HistoryResult)> done) {
    // Made before the work is queued because both lambdas need it: the token ends the reads early,
    // and the handle guards delivery.
    TaskHandle task;
    runThenApply(
        receiver,
        [store = services_.timeSeries, request = std::move(request),
         retention = settings_.retention, to = clock_.now(),
         stop = task.token()] { return readHistory(*store, request, retention, to, stop); },
        [task, done = std::move(done)](HistoryResult result) {
            // After a cancel `done` is not called, so a result that `readHistory` cut short is
            // never taken for a complete one.
            if (!task.isCancelled()) {
                done(std::move(result));
            }
        });
    return task;
}

} // namespace orvane
