#include "OrvaneApp/Screens/ActivityScreens.hpp"

#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Activity/ActivityView.hpp"
#include "OrvaneApp/Views/Activity/MetricStrip.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"

#include <cmath>

namespace orvane::screens {

namespace {

// A week of hourly samples and the last hour by the minute, moving the same on every run, then
// rolled up.
void storeHistory(AppModel& model) {
    auto& store = *model.timeSeries();
    const double now = ScreenModel::fixedNow.secondsSince1970;
    const auto samplesAt = [now](double t) {
        const double wave = 0.5 + 0.5 * std::sin(t / 2900.0) * std::cos(t / 11000.0);
        std::vector<TimeSeriesStore::Sample> samples{
            {"cpu.total", 8 + 40 * wave, "%"},
            {"mem.used", 9e9 + 3e9 * wave, "B"},
            {"net.rx", 2e5 + 1.4e6 * wave, "B/s"},
            {"net.tx", 4e4 + 2e5 * (1 - wave), "B/s"},
            {"thermal.state", wave > 0.8 ? 1.0 : 0.0, ""},
            {"app.cpu", 20 + 30 * wave, "%", "Code"},
            {"app.cpu", 10 + 8 * wave, "%", "Firefox"},
            {"app.cpu", 4, "%", "Terminal"},
            {"app.memory", 2.1e9, "B", "Code"},
            {"app.memory", 1.6e9 + 2e8 * wave, "B", "Firefox"},
            // No series of an application's power: no source on Linux gives it.
        };
        // The battery measures the whole computer's draw only while it runs on it: the last
        // hour and a half, and three hours in the afternoon.
        const double hoursAgo = (now - t) / 3600;
        if (hoursAgo < 1.5 || (hoursAgo >= 9 && hoursAgo <= 12)) {
            samples.push_back({"power.system", 6 + 12 * wave, "W"});
        }
        return samples;
    };
    for (double t = now - 7 * 86400; t < now - 3600; t += 3600) {
        store.record(samplesAt(t), Date(t));
    }
    for (double t = now - 3600; t <= now; t += 60) {
        store.record(samplesAt(t), Date(t));
    }
    // As the engine does: the day and week charts and the rankings read rolled-up buckets.
    store.rollup(ScreenModel::fixedNow);
}

} // namespace

std::unique_ptr<QWidget> buildActivity(std::optional<ActivityMetric> expanded,
                                       design::HistoryRange range) {
    auto model = std::make_unique<ScreenModel>();
    storeHistory(model->model());
    model->changeSnapshot([](SystemSnapshot& snapshot) {
        InterfaceRate wired;
        wired.name = "eth0";
        wired.rxBytesPerSec = 1.2e6;
        wired.txBytesPerSec = 8.4e4;
        wired.rxTotalBytes = 12'400'000'000;
        wired.txTotalBytes = 1'900'000'000;
        wired.isUp = true;
        wired.countedInTotal = true;
        snapshot.network.interfaces = {wired};
        snapshot.cpu.loadAverage = {1.42, 1.1, 0.9};
    });
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    auto* view = new ActivityView(host->model());
    view->setRange(range);
    view->strip().setExpanded(expanded);
    host->setScreen(view);
    return host;
}

} // namespace orvane::screens
