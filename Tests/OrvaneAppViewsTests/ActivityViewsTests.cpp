/*
 * Drives an ActivityView over a fixture model and reads the results back from its cards, its
 * expanded detail and child widgets found by object name. Most tests store history or inject a
 * live snapshot, show the view and then settle, because refreshes are queued and history loads run
 * in the background. Time comes from the fixture's clock, so a refresh window passes only when a
 * test advances it, and a new snapshot then brings the view up to date. The last two tests need no
 * model: they give an IconCache a loader of their own and check how it is bounded and when a
 * process gets a symbol instead of an icon.
 */
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/PlainSymbolButton.hpp"
#include "OrvaneApp/Design/RankedBars.hpp"
#include "OrvaneApp/Design/TimeSeriesChart.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyStateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/Activity/ActivityView.hpp"
#include "OrvaneApp/Views/Activity/IconCache.hpp"
#include "OrvaneApp/Views/Activity/MetricDetail.hpp"
#include "OrvaneApp/Views/Activity/MetricStrip.hpp"
#include "OrvaneApp/Views/Activity/MiniArea.hpp"
#include "OrvaneApp/Views/Activity/ProcessIcon.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneCore/Stores/SettingsStore.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using design::HistoryRange;
using testing::AppModelFixture;

// A calm machine apart from the given CPU figure: 4 of 16 GB is 25% of memory, at normal pressure.
// The second core stays at 95 whatever `cpu` is, and only two cores carry figures although eight
// are declared.
SystemSnapshot snapshotAt(double cpu) {
    SystemSnapshot snapshot;
    snapshot.cpu.intervalSeconds = 2;
    snapshot.cpu.totalPercent = cpu;
    snapshot.cpu.logicalCores = 8;
    snapshot.cpu.perCore = {cpu, 95};
    snapshot.memory.totalBytes = 16'000'000'000;
    snapshot.memory.usedBytes = 4'000'000'000;
    snapshot.memory.pressure = MemoryPressureLevel::normal;
    return snapshot;
}

class ActivityViews : public ::testing::Test {
protected:
    // The snapshot is in the model before a view exists, so the first refresh already has a figure
    // of 12% to show.
    void SetUp() override { inject(model().live()).setSnapshot(snapshotAt(12)); }

    // Stored history of the last hour, one sample a minute.
    void storeHistory(const std::vector<TimeSeriesStore::Sample>& samples) {
        const Date now = fixture.clock.now();
        // Runs from the oldest sample to the newest, 60 minutes back to 1 minute back, which gives
        // 60 records and none at the present moment.
        for (int minute = 60; minute >= 1; --minute) {
            model().timeSeries()->record(samples, now.addingSeconds(-60.0 * minute));
        }
    }

    // Call this after the history and model state are in place, since it settles the first load
    // before returning. The reference belongs to the fixture and ends with the next call.
    ActivityView& show() {
        view = std::make_unique<ActivityView>(model());
        view->resize(1200, 900);
        view->show();
        settle();
        return *view;
    }

    // Runs the queued refreshes and the history loads they start, to their end.
    static void settle() {
        // The first pass runs the refreshes that start loads, the wait lets those loads finish,
        // and the second pass delivers what they queued for the view. Without the second pass a
        // test would still see the old lines.
        QCoreApplication::processEvents();
        testing::finishBackgroundWork();
        QCoreApplication::processEvents();
    }
    AppModel& model() { return fixture.model(); }

    // Declared before the view so that it is destroyed after it: the view is built on this
    // fixture's model and must go first.
    AppModelFixture fixture;
    std::unique_ptr<ActivityView> view;
};

TEST_F(ActivityViews, CardsFollowTheLiveSnapshotAndReloadPerWindow) {
    storeHistory({{"cpu.total", 30}, {"mem.used", 1e9}});
    auto& strip = show().strip();
    // Showing the view costs exactly one load, which is the base for the later counts.
    EXPECT_EQ(strip.loads(), 1);
    EXPECT_EQ(strip.card(ActivityMetric::cpu).valueText(), "12");
    EXPECT_GE(strip.card(ActivityMetric::cpu).sparkline().values().size(), 2u);
    // No power samples were stored, so that card has no line while the CPU card has one.
    EXPECT_TRUE(strip.card(ActivityMetric::power).sparkline().values().empty());

    // A new snapshot in the same 20-second window moves the figures, not the history.
    inject(model().live()).setSnapshot(snapshotAt(85));
    settle();
    EXPECT_EQ(strip.card(ActivityMetric::cpu).valueText(), "85");
    // The stored history is still at 30, so the warning colour can only come from the live figure
    // of 85.
    EXPECT_EQ(strip.card(ActivityMetric::cpu).sparkline().colour(), design::Theme::warn);
    const int before = strip.loads();
    // Advancing by the full window length reaches the next window wherever in the current one the
    // clock stood.
    fixture.clock.advance(20);
    inject(model().live()).setSnapshot(snapshotAt(40));
    settle();
    EXPECT_EQ(strip.loads(), before + 1);
    EXPECT_EQ(strip.card(ActivityMetric::cpu).sparkline().colour(), design::Theme::signal);

    // A range change loads at once; the cards keep their lines until the load ends.
    const auto hourLine = strip.card(ActivityMetric::cpu).sparkline().values();
    view->setRange(HistoryRange::week);
    // One load came from the new window and one from the range. The count is read before settling,
    // so it counts loads as they start, not as they end.
    EXPECT_EQ(strip.loads(), before + 2);
    EXPECT_EQ(strip.card(ActivityMetric::cpu).sparkline().values(), hourLine);
    settle();
    // The 60 samples span less than an hour and so touch at most two days, which leaves fewer
    // points than the hour's line had.
    EXPECT_LT(strip.card(ActivityMetric::cpu).sparkline().values().size(), hourLine.size())
        << "a week of minute samples reads day buckets";
    // A month is not taken as a range here: the call leaves the week in place.
    view->setRange(HistoryRange::month);
    EXPECT_EQ(view->range(), HistoryRange::week);
}

TEST_F(ActivityViews, TappingCardsExpandsAndCollapsesTheHistory) {
    storeHistory({{"cpu.total", 30}, {"app.cpu", 50, "%", "Editor"}});
    auto& activity = show();
    QTest::mouseClick(&activity.strip().card(ActivityMetric::cpu), Qt::LeftButton);
    settle();
    ASSERT_NE(activity.detail(), nullptr);
    auto* chart = activity.detail()->findChild<design::TimeSeriesChart*>("historyChart");
    ASSERT_NE(chart, nullptr);
    EXPECT_FALSE(chart->isEmpty());
    // Even the shortest range is drawn from aggregated history, not from the raw samples.
    EXPECT_NE(activity.detail()->resolution(), HistoryResolution::raw);
    EXPECT_NE(activity.detail()->findChild<QWidget*>("coreBars"), nullptr);

    // The chart reloads on the next 30-second window, not on every snapshot.
    const int loads = activity.detail()->loads();
    // The clock has not moved since the chart loaded, so this snapshot falls in the same window
    // and must not start a load.
    inject(model().live()).setSnapshot(snapshotAt(13));
    settle();
    EXPECT_EQ(activity.detail()->loads(), loads);
    fixture.clock.advance(30);
    inject(model().live()).setSnapshot(snapshotAt(14));
    settle();
    EXPECT_EQ(activity.detail()->loads(), loads + 1);
    activity.setRange(HistoryRange::week);
    // Checked without settling: a range change starts its load inside the call and does not wait
    // for the next window.
    EXPECT_EQ(activity.detail()->loads(), loads + 2);

    // Clicking another card while one is open switches the detail to it instead of closing it. The
    // detail is asked for anew after each click, since the earlier pointer may no longer be valid.
    QTest::mouseClick(&activity.strip().card(ActivityMetric::network), Qt::LeftButton);
    settle();
    ASSERT_NE(activity.detail(), nullptr);
    EXPECT_EQ(activity.detail()->metric(), ActivityMetric::network);
    EXPECT_EQ(activity.detail()->findChild<QWidget*>("mostInRange"), nullptr);

    // A click on the card that is already open closes the detail.
    QTest::mouseClick(&activity.strip().card(ActivityMetric::network), Qt::LeftButton);
    settle();
    EXPECT_EQ(activity.detail(), nullptr);
}

TEST_F(ActivityViews, AHoveredChartKeepsItsReadOutAcrossSnapshotsAndReloads) {
    storeHistory({{"cpu.total", 30}});
    auto& activity = show();
    activity.strip().setExpanded(ActivityMetric::cpu);
    settle();
    auto* chart = activity.detail()->findChild<design::TimeSeriesChart*>("historyChart");
    ASSERT_NE(chart, nullptr);
    const QRectF plot = chart->plotRect();
    // The centre of the plot lies well inside the axes, so the move is sure to count as hovering
    // over the chart.
    QTest::mouseMove(chart, plot.center().toPoint());
    ASSERT_TRUE(chart->hoverTime());
    // Copied out by value, because the reload further down replaces the chart that holds it.
    const double hovered = *chart->hoverTime();

    // Snapshots move the figures under the chart, not the chart.
    inject(model().live()).setSnapshot(snapshotAt(50));
    settle();
    // Comparing the pointers shows that the chart was left alone and not rebuilt with the same
    // content.
    EXPECT_EQ(activity.detail()->findChild<design::TimeSeriesChart*>("historyChart"), chart);
    EXPECT_EQ(chart->hoverTime(), hovered);

    // A reload brings a new chart, still read out at the hovered time.
    fixture.clock.advance(30);
    inject(model().live()).setSnapshot(snapshotAt(51));
    settle();
    // Looked up again because the reload may have deleted the old chart; `chart` must not be used
    // from here on.
    auto* reloaded = activity.detail()->findChild<design::TimeSeriesChart*>("historyChart");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->hoverTime(), hovered);
    EXPECT_FALSE(reloaded->tooltipLines().isEmpty());
}

TEST_F(ActivityViews, PowerWithoutHeatLevelsShowsNoHeatChart) {
    auto& activity = show();
    // Expands the card without a click, with no history stored yet.
    activity.strip().setExpanded(ActivityMetric::power);
    settle();
    ASSERT_NE(activity.detail(), nullptr);
    EXPECT_EQ(activity.detail()->findChild<QWidget*>("heatChart"), nullptr);
    // The history chart is present even with nothing to draw, unlike the heat chart, which is left
    // out altogether.
    EXPECT_TRUE(activity.detail()->findChild<design::TimeSeriesChart*>("historyChart")->isEmpty());
    EXPECT_EQ(activity.detail()->findChild<QWidget*>("mostInRange"), nullptr);

    // Closing the detail first makes the next expansion start afresh, after the samples were
    // stored.
    activity.strip().setExpanded(std::nullopt);
    storeHistory({{"power.system", 8}, {"thermal.state", 1}});
    activity.strip().setExpanded(ActivityMetric::power);
    settle();
    EXPECT_NE(activity.detail()->findChild<QWidget*>("heatChart"), nullptr);
}

TEST_F(ActivityViews, HeaderTabRequestAndNotice) {
    // Set before the view exists: showing the view must take the request, switch to tab 1 and
    // clear it from the model.
    model().setTabRequest(TabRequest{AppSection::activity, 1});
    // Two rules, one of whose programs runs.
    auto snapshot = model().live().snapshot();
    ProcessSample firefox;
    // The process name and the app name differ on purpose. The rule for "Firefox" matches through
    // the app name, while "Blender" has no process, so the header counts 1 app and the tab label
    // counts 2 rules.
    firefox.name = "firefox-esr";
    firefox.appName = "Firefox";
    snapshot.processes.push_back(firefox);
    inject(model().live()).setSnapshot(snapshot);
    inject(model().policies())
        .setCpuLimits(
            {CPULimitRule("Firefox", 50, true, Date{}), CPULimitRule("Blender", 50, true, Date{})});
    model().outcomes().tell(ActionArea::activity, "Policy reverted.");
    auto& activity = show();
    EXPECT_FALSE(model().tabRequest());
    EXPECT_EQ(activity.tab(), ActivityView::limitsTab);
    EXPECT_NE(activity.findChild<QWidget*>("policyPanel"), nullptr);
    auto* header = activity.findChild<design::PageHeader*>("activityHeader");
    EXPECT_EQ(header->subtitleLabel()->text(),
              "Calm: the CPU is 12% busy and memory pressure is normal. 1 app is kept under a "
              "CPU limit.");
    auto* tabs = activity.findChild<SegmentedPicker*>("tabPicker");
    EXPECT_EQ(tabs->segment(1)->text(), "Limits 2");

    auto* notice = activity.findChild<design::NoticeView*>("lastActionNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->messageLabel()->text(), "Policy reverted.");
    QTest::mouseClick(notice->dismissButton(), Qt::LeftButton);
    settle();
    // Dismissing the notice also clears the stored outcome; removing only the widget would let the
    // next refresh bring it back.
    EXPECT_FALSE(model().outcomes().lastActions().of(ActionArea::activity));
    EXPECT_EQ(activity.findChild<design::NoticeView*>("lastActionNotice"), nullptr);

    QTest::mouseClick(tabs->segment(0), Qt::LeftButton);
    settle();
    EXPECT_NE(activity.findChild<QWidget*>("processList"), nullptr);
}

// The counterpart of the test above: the view takes only requests addressed to its own section, so
// this one stays for the battery section and the process tab opens as usual.
TEST_F(ActivityViews, ARequestForAnotherSectionIsLeftInPlace) {
    model().setTabRequest(TabRequest{AppSection::battery, 1});
    EXPECT_EQ(show().tab(), ActivityView::processesTab);
    ASSERT_TRUE(model().tabRequest());
    EXPECT_EQ(model().tabRequest()->section, AppSection::battery);
}

TEST_F(ActivityViews, MeasuringPerProcessIsSwitchedInTheSettingsStore) {
    auto snapshot = snapshotAt(12);
    ProcessSample busy;
    busy.identity.pid = 7;
    busy.name = "fetcher";
    // A single process with traffic, so the ranked list has exactly one row once measuring is on.
    busy.networkRxBytesPerSec = 5000;
    snapshot.processes = {busy};
    inject(model().live()).setSnapshot(snapshot);
    auto& activity = show();
    activity.strip().setExpanded(ActivityMetric::network);
    settle();
    auto* measure = activity.findChild<QAbstractButton*>("measurePerProcess");
    ASSERT_NE(measure, nullptr);
    QTest::mouseClick(measure, Qt::LeftButton);
    settle();
    EXPECT_EQ(model().settingsStore()->string(AppModel::perProcessNetworkKey), "1");
    auto* bars = activity.findChild<design::RankedBars*>("networkProcesses");
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->rowWidgets().size(), 1u);

    QTest::mouseClick(activity.findChild<QAbstractButton*>("stopMeasuring"), Qt::LeftButton);
    settle();
    // Switching off removes the key instead of storing a "0", so a missing value means off.
    EXPECT_EQ(model().settingsStore()->string(AppModel::perProcessNetworkKey), std::nullopt);
    EXPECT_NE(activity.findChild<QAbstractButton*>("measurePerProcess"), nullptr);
}

// Only TCP is counted per process: with no TCP traffic the list says so, and says what is left
// out, rather than that no process used the network.
TEST_F(ActivityViews, WithoutTCPTrafficTheListSaysWhatIsNotCounted) {
    // SetUp's snapshot holds no processes, so measuring is on with nothing to list.
    model().setPerProcessNetworkEnabled(true);
    auto& activity = show();
    activity.strip().setExpanded(ActivityMetric::network);
    settle();
    auto* none = activity.findChild<design::TokenLabel*>("noNetworkProcess");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), "No TCP traffic by process in the last sample (taken about every 30 "
                            "seconds); UDP (QUIC, calls) is not counted here.");
    EXPECT_EQ(activity.findChild<design::RankedBars*>("networkProcesses"), nullptr);
}

// The loader returns a null icon for each path, and that answer is cached like any other: asking
// for path 0 again leaves the count at 401.
TEST(IconCache, StaysWithinItsBoundAndAsksOncePerPath) {
    int asked = 0;
    IconCache cache([&](const QString&) {
        ++asked;
        return QIcon();
    });
    for (int index = 0; index < 401; ++index) {
        cache.icon(QStringLiteral("/apps/%1.desktop").arg(index));
    }
    EXPECT_EQ(cache.size(), 401);
    cache.icon(QStringLiteral("/apps/0.desktop"));
    EXPECT_EQ(asked, 401);
    // The 402nd distinct path finds the cache over its bound. The cache is emptied before the new
    // entry goes in, which leaves one entry and not 402.
    cache.icon(QStringLiteral("/apps/new.desktop"));
    EXPECT_EQ(cache.size(), 1);
    // Starting from one entry, paths 0 to 399 fill the cache to 401 and path 400 resets it to one,
    // again and again. The size is checked at each step because a check after the loop would miss
    // the peaks.
    for (int index = 0; index < 5000; ++index) {
        cache.icon(QStringLiteral("/proc/%1").arg(index));
        ASSERT_LE(cache.size(), IconCache::bound + 1);
    }
}

// The loader finds no icon for either process, so the bundle path alone decides: with one the
// symbol stays empty, without one the shell gets "terminal".
TEST(ProcessIcon, BundleIconOrSymbol) {
    IconCache cache([](const QString&) { return QIcon(); });
    ProcessSample app;
    app.bundlePath = "/usr/share/applications/editor.desktop";
    app.executablePath = "/usr/bin/editor";
    EXPECT_TRUE(ProcessIcon(app, cache).symbol().isEmpty());
    ProcessSample tool;
    tool.executablePath = "/bin/sh";
    tool.uid = 1000;
    tool.isOwnedByCurrentUser = true;
    EXPECT_EQ(ProcessIcon(tool, cache).symbol(), "terminal");
}

} // namespace
} // namespace orvane
