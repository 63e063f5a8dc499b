/*
 * Builds progress bars, meters, badges and segment bars directly and compares their geometry,
 * accessible text and animation state with worked values. Widgets whose animation or on-screen
 * layout matters are resized, shown and waited for first, since a progress bar rests until it is
 * visible. One motion test also switches an application-wide setting, which the widgets of the
 * whole process share.
 */
#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/Meter.hpp"
#include "OrvaneApp/Design/Motion.hpp"
#include "OrvaneApp/Design/ProgressBar.hpp"
#include "OrvaneApp/Design/SegmentBar.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

namespace orvane::design {
namespace {

// Ordered comparisons with NaN are false, so a plain range check lets it through. The two widgets
// answer it differently: ProgressBar reads as a dash, Meter as full.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Percentages are cut, not rounded: 0.426 reads 42 and 0.999 reads 99, so 100 is kept for a
// fraction of 1.
TEST(ProgressBar, ReadsItsProgressAsAWholePercentage) {
    const struct {
        std::optional<double> fraction;
        const char* value;
    } cases[] = {
        {std::nullopt, "in progress"},
        {0.426, "42 percent"},
        {0.999, "99 percent"},
        {1.0, "100 percent"},
        {nan, "—"},
    };
    for (const auto& testCase : cases) {
        ProgressBar bar(testCase.fraction);
        EXPECT_EQ(bar.accessibleName(), QStringLiteral("Progress"));
        EXPECT_EQ(accessibleValueOf(bar), QString::fromUtf8(testCase.value));
    }
}

TEST(ProgressBar, StopsRedrawingWithReducedMotionAndWhenHidden) {
    ProgressBar bar(0.3);
    bar.resize(200, 10);
    EXPECT_FALSE(bar.isAnimating());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_TRUE(bar.isAnimating());
    bar.setReduceMotion(true);
    EXPECT_FALSE(bar.isAnimating());
    // Lifting the reduction first leaves hiding as the sole reason for the bar to rest.
    bar.setReduceMotion(false);
    bar.hide();
    EXPECT_FALSE(bar.isAnimating());
}

// The desktop's reduced motion reaches every progress view, those on screen and those made
// later, and transitions stop animating with it.
TEST(ProgressBar, RestsWhileTheDesktopAsksForReducedMotion) {
    // The effect flag belongs to the application, so it is saved here and put back at the end for
    // the tests that follow.
    const bool animated = QApplication::isEffectEnabled(Qt::UI_General);
    ProgressBar shown(0.3);
    shown.resize(200, 10);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    ASSERT_TRUE(shown.isAnimating());
    applyMotionPreference(true);
    EXPECT_FALSE(shown.isAnimating());
    EXPECT_TRUE(shown.reduceMotion());
    EXPECT_FALSE(desktopAnimates());
    // Created after the switch, so it has to pick the preference up by itself instead of being
    // told of a change.
    ProgressBar later(std::nullopt);
    later.resize(200, 10);
    later.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
    EXPECT_FALSE(later.isAnimating());
    applyMotionPreference(false);
    EXPECT_TRUE(shown.isAnimating());
    EXPECT_TRUE(later.isAnimating());
    EXPECT_TRUE(desktopAnimates());
    QApplication::setEffectEnabled(Qt::UI_General, animated);
}

TEST(ProgressBar, AFractionChangeGrowsTheFillOverTime) {
    ProgressBar bar(0.3);
    bar.resize(200, 10);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.setFraction(0.6);
    EXPECT_EQ(bar.fraction(), 0.6);
    // The target is stored at once while the drawn fraction trails it; the wait below needs the
    // animation to end on exactly 0.6 within two seconds.
    EXPECT_LT(bar.shownFraction(), 0.6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.shownFraction() == 0.6; }, 2000));
}

TEST(Meter, ClampsItsFractionAndReadsAsAPercentage) {
    const struct {
        double fraction;
        double shown;
        const char* value;
    } cases[] = {
        {-0.2, 0, "0 percent"},  {1.5, 1, "100 percent"},      {0.5, 0.5, "50 percent"},
        {nan, 1, "100 percent"}, {0.999, 0.999, "99 percent"},
    };
    for (const auto& testCase : cases) {
        Meter meter(testCase.fraction, Theme::good, 7);
        EXPECT_EQ(meter.shownFraction(), testCase.shown);
        EXPECT_EQ(accessibleValueOf(meter), QString::fromUtf8(testCase.value));
        EXPECT_EQ(meter.height(), 7);
    }
}

TEST(Badge, IsAsWideAsItsWholeText) {
    const QString text = QStringLiteral("A rather long badge text that never shortens");
    Badge badge(text, Theme::info);
    const double textWidth = QFontMetricsF(uiFont(10, QFont::DemiBold)).horizontalAdvance(text);
    EXPECT_GE(badge.sizeHint().width(), textWidth + 14);
    // Equal hints and a fixed policy keep a layout from squeezing the badge below its text.
    EXPECT_EQ(badge.minimumSizeHint(), badge.sizeHint());
    EXPECT_EQ(badge.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

TEST(SegmentBar, SharesTheWidthWithTwoPointGapsAndListsEverySegment) {
    SegmentBar bar(
        {{QUuid::createUuid(), QStringLiteral("Apps"), 1, Theme::series[0], QStringLiteral("1 GB")},
         {QUuid::createUuid(), QStringLiteral("Free"), 3, Theme::series[1],
          QStringLiteral("3 GB")}},
        10);
    bar.resize(202, 60);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    ASSERT_EQ(bar.bar()->width(), 202);
    // Each segment gets its share of the full 202 less one gap of 2: 202 * 1/4 - 2 = 48.5 and 202
    // * 3/4 - 2 = 149.5. The first gap thus covers 48.5 to 50.5, which is why 49.5 has no tooltip.
    EXPECT_EQ(bar.segmentWidths(), (std::vector<double>{48.5, 149.5}));
    EXPECT_EQ(bar.toolTipAt({10, 5}), QStringLiteral("Apps: 1 GB"));
    EXPECT_EQ(bar.toolTipAt({49.5, 5}), QString());
    EXPECT_EQ(bar.toolTipAt({100, 5}), QStringLiteral("Free: 3 GB"));
    ASSERT_EQ(bar.legendEntries().size(), 2u);
    EXPECT_EQ(bar.legendEntries()[1]->accessibleName(), QStringLiteral("Free, 3 GB"));
    EXPECT_TRUE(bar.bar()->accessibleName().isEmpty());
}

TEST(SegmentBar, AllZeroValuesDrawNothingButKeepTheLegend) {
    SegmentBar bar({{QUuid::createUuid(), QStringLiteral("A"), 0, Theme::series[0], {}},
                    {QUuid::createUuid(), QStringLiteral("B"), 0, Theme::series[1], {}}},
                   10);
    bar.resize(200, 60);
    // The values sum to zero, so there is no share to compute, and both widths must come out as 0
    // and not as NaN.
    EXPECT_EQ(bar.segmentWidths(), (std::vector<double>{0, 0}));
    EXPECT_EQ(bar.legendEntries().size(), 2u);
    SegmentBar none({}, 10);
    EXPECT_TRUE(none.segmentWidths().empty());
    EXPECT_NE(bar.segments()[0].id, bar.segments()[1].id);
}

} // namespace
} // namespace orvane::design
