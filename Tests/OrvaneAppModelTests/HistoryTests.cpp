/*
 * Checks how the model answers a history request: which series and rankings it reads, at which
 * resolution, and who receives the answer. A test records samples relative to the fixture's
 * virtual clock, sends a request and drains the background work, after which the answer has
 * arrived or never will. The read takes place in the background, so cancelling a load or
 * destroying its receiver before the drain must suppress the answer. The last test is about a
 * stored setting and shares nothing but the fixture.
 */
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace orvane {
namespace {

using testing::AppModelFixture;
using testing::finishBackgroundWork;

// The defaults ask for one hour in at most 600 points; tests about resolution pass their own span
// and budget.
HistoryRequest request(std::vector<HistorySeriesKey> series, std::vector<std::string> rankings = {},
                       double span = 3600, std::int64_t maxPoints = 600) {
    HistoryRequest made;
    made.series = std::move(series);
    made.rankings = std::move(rankings);
    made.span = span;
    made.maxPoints = maxPoints;
    return made;
}

class History : public ::testing::Test {
protected:
    // Loads `request` and waits for the answer; none when `done` was never called.
    std::optional<HistoryResult> load(HistoryRequest request) {
        std::optional<HistoryResult> answer;
        QObject receiver;
        fixture.model().loadHistory(std::move(request), &receiver, [&answer](HistoryResult result) {
            answer = std::move(result);
        });
        // Has to finish before this method returns: the callback writes to the local `answer` by
        // reference, and the local receiver must be alive for the answer to be delivered.
        finishBackgroundWork();
        return answer;
    }

    Date now() const { return fixture.clock.now(); }
    // Dereferenced without a check, so the fixture's model must have a store by the time a test
    // calls this.
    TimeSeriesStore& store() { return *fixture.model().timeSeries(); }

    AppModelFixture fixture;
};

TEST_F(History, ReadsEverySeriesAndRankingOverTheWindowAtOneResolution) {
    // Ten minutes of processor load, two samples a minute, and two applications' shares.
    const double minuteStart = std::floor(now().secondsSince1970 / 60) * 60;
    // Counting back from a whole minute puts the samples at :00 and :30 into the same minute
    // bucket. The loop stops one minute back, so the current minute gets no sample.
    for (int minute = 10; minute >= 1; --minute) {
        const Date at(minuteStart - 60.0 * minute);
        store().record({{"cpu.total", 10.0 * minute, "%"},
                        {"app.cpu", 50, "%", "Browser"},
                        {"app.cpu", 5, "%", "Mail"}},
                       at);
        store().record({{"cpu.total", 10.0 * minute + 2, "%"}}, at.addingSeconds(30));
    }
    // Builds the buckets from the raw samples; the load below reads minute buckets.
    store().rollup(now());

    const auto answer = load(request({{"cpu.total", ""}, {"net.rx", ""}, {"app.cpu", "Mail"}},
                                     {"app.cpu", "app.memory"}, 3600, 1200));

    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->to, now());
    EXPECT_EQ(answer->from, now().addingSeconds(-3600));
    EXPECT_EQ(answer->resolution, HistoryResolution::minute)
        << "an hour in 1,200 points reads minute buckets";
    ASSERT_EQ(answer->series.size(), 3u);
    ASSERT_EQ(answer->series[0].size(), 10u);
    // The oldest minute has the samples 100 and 102, so its mean is 101, its minimum 100 and its
    // maximum 102.
    EXPECT_DOUBLE_EQ(answer->series[0].front().value, 101) << "the bucket's mean, oldest first";
    EXPECT_DOUBLE_EQ(answer->series[0].front().min, 100);
    EXPECT_DOUBLE_EQ(answer->series[0].front().max, 102);
    EXPECT_TRUE(answer->series[1].empty()) << "a series never recorded is empty";
    EXPECT_EQ(answer->series[2].size(), 10u) << "an entity's own series";
    ASSERT_EQ(answer->rankings.size(), 2u);
    // The shares never change over the window, so both numbers of an entry equal the recorded
    // value. The larger share comes first.
    EXPECT_EQ(answer->rankings[0],
              (std::vector<HistoryRanking>{{"Browser", 50, 50}, {"Mail", 5, 5}}));
    // A ranking without data keeps its place in the answer as an empty list, so positions still
    // match the request.
    EXPECT_TRUE(answer->rankings[1].empty());
}

TEST_F(History, TheResolutionFollowsTheSpanAndThePointBudget) {
    struct Case {
        double span;
        std::int64_t maxPoints;
        HistoryResolution expected;
    };
    // Under the default retention: the cards' and the chart's budgets over their three ranges.
    const Case cases[] = {
        {3600, 160, HistoryResolution::minute}, {86400, 160, HistoryResolution::hour},
        {604800, 160, HistoryResolution::day},  {3600, 1200, HistoryResolution::minute},
        {86400, 1200, HistoryResolution::hour}, {604800, 1200, HistoryResolution::hour},
        {600, 1200, HistoryResolution::raw},
    };
    // Dividing span by budget gives the seconds per point. In this table 0.5 s reads raw samples,
    // 3 s and 22.5 s read minutes, 72 s, 504 s and 540 s read hours, and 3780 s reads days. The
    // test records no samples, so the choice does not depend on finding any.
    for (const auto& one : cases) {
        const auto answer = load(request({{"cpu.total", ""}}, {}, one.span, one.maxPoints));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->resolution, one.expected) << one.span << " s in " << one.maxPoints;
    }
}

TEST_F(History, AnUnreadableStoreAnswersEmptyListsWithoutAFailure) {
    store().record({{"cpu.total", 42, "%"}}, now().addingSeconds(-120));
    // Breaks the reads on purpose. The sample recorded just before shows that the empty lists are
    // not merely those of an empty store.
    fixture.model().db()->execute("DROP TABLE ts_series");

    const auto answer = load(request({{"cpu.total", ""}, {"mem.used", ""}}, {"app.cpu"}));

    ASSERT_TRUE(answer) << "a failed read still answers";
    // The answer keeps the shape of the request: two series and one ranking were asked for, so two
    // and one empty lists come back.
    EXPECT_EQ(answer->series, (std::vector<std::vector<SamplePoint>>(2)));
    EXPECT_EQ(answer->rankings, (std::vector<std::vector<HistoryRanking>>(1)));
}

TEST_F(History, NoAnswerReachesACancelledLoadOrAGoneReceiver) {
    store().record({{"cpu.total", 42, "%"}}, now().addingSeconds(-120));
    int answers = 0;
    const auto count = [&answers](HistoryResult) { ++answers; };

    QObject kept;
    // Cancelled in the same statement, before this thread's event loop can turn, so the answer
    // cannot have been delivered yet.
    fixture.model().loadHistory(request({{"cpu.total", ""}}), &kept, count).cancel();
    auto gone = std::make_unique<QObject>();
    fixture.model().loadHistory(request({{"cpu.total", ""}}), gone.get(), count);
    gone.reset();
    finishBackgroundWork();
    EXPECT_EQ(answers, 0);

    // The counterpart to the checks above: the same receiver and callback do get an answer, so the
    // zero was not due to a broken counter, and the earlier cancel does not affect later loads.
    fixture.model().loadHistory(request({{"cpu.total", ""}}), &kept, count);
    finishBackgroundWork();
    EXPECT_EQ(answers, 1);
}

TEST_F(History, PerProcessNetworkMeasuringIsStoredAsTheKeysPresence) {
    auto& model = fixture.model();
    ASSERT_FALSE(model.perProcessNetworkEnabled());

    model.setPerProcessNetworkEnabled(true);
    EXPECT_TRUE(model.perProcessNetworkEnabled());
    EXPECT_EQ(model.settingsStore()->string(AppModel::perProcessNetworkKey), "1");

    model.setPerProcessNetworkEnabled(false);
    EXPECT_FALSE(model.perProcessNetworkEnabled());
    EXPECT_EQ(model.settingsStore()->string(AppModel::perProcessNetworkKey), std::nullopt)
        << "off deletes the key";
    // Lets the hand-off to the engine finish before the fixture and its model are destroyed.
    model.waitForEngineHandOff();
}

} // namespace
} // namespace orvane
