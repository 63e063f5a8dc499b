/*
 * Checks the pager widget and the progress panel through their buttons, labels and signals. The
 * pager is given a total, a page size and a page, draws its number buttons from them and reports a
 * click with a signal. Pages are counted from zero in the calls and the signal but from one on the
 * buttons. The progress panel is filled once with little and then again with everything, to see
 * its parts appear.
 */
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/ProgressBar.hpp"
#include "OrvaneApp/Design/ProgressPanel.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace orvane::design {
namespace {

// Collects the texts of the number buttons from left to right. Gaps are not among these buttons,
// so they do not show up in the result.
QStringList labels(const Pager& pager) {
    QStringList result;
    for (const QAbstractButton* button : pager.numberButtons()) {
        result.append(button->text());
    }
    return result;
}

TEST(Pager, DrawsNothingForASinglePage) {
    // At 100 a page these totals make no page or one page, and 100 is the last total that still
    // fits on one.
    for (const int total : {0, 1, 100}) {
        Pager pager(total, 100, 0);
        EXPECT_TRUE(pager.isHidden()) << total;
        EXPECT_EQ(pager.previousButton(), nullptr);
    }
}

TEST(Pager, ShowsTheRangeAndMarksTheCurrentPage) {
    Pager pager(230, 100, 2);
    EXPECT_FALSE(pager.isHidden());
    EXPECT_EQ(pager.rangeText(), QStringLiteral("201\u2013230 of 230"));
    EXPECT_EQ(labels(pager),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // The list holds plain QAbstractButton pointers, and the style can be read only from the
    // derived type. Index 2 is the button with the text 3.
    auto* current = dynamic_cast<StyledButton*>(pager.numberButtons()[2]);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->style(), ButtonStyle::primary);
    EXPECT_EQ(dynamic_cast<StyledButton*>(pager.numberButtons()[0])->style(), ButtonStyle::quiet);
    EXPECT_TRUE(pager.previousButton()->isEnabled());
    // Page 2 is the last of three, so only the way back is open.
    EXPECT_FALSE(pager.nextButton()->isEnabled());
    EXPECT_EQ(pager.previousButton()->toolTip(), QStringLiteral("Previous page"));
    EXPECT_EQ(pager.nextButton()->toolTip(), QStringLiteral("Next page"));
}

TEST(Pager, WritesTheChosenPageAndIgnoresTheCurrentOne) {
    // With 101 items there are just two pages, the second with a single item.
    Pager pager(101, 100, 0);
    pager.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pager));
    QSignalSpy chosen(&pager, &Pager::pageChosen);
    EXPECT_FALSE(pager.previousButton()->isEnabled());
    // A click on the page already shown must not send a signal, or the owner would load the same
    // page again.
    QTest::mouseClick(pager.numberButtons()[0], Qt::LeftButton);
    EXPECT_EQ(chosen.size(), 0);
    QTest::mouseClick(pager.nextButton(), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    // The signal carries the page counted from zero, so the second page is 1.
    EXPECT_EQ(chosen[0][0].toInt(), 1);

    // The list shrank under the page: the last page is shown as current.
    pager.setState(230, 100, 7);
    EXPECT_EQ(pager.current(), 2);
    EXPECT_EQ(pager.rangeText(), QStringLiteral("201\u2013230 of 230"));
    // The step back starts from the corrected page 2 and gives 1. Starting from the 7 that was
    // passed in would give 6, a page that does not exist.
    QTest::mouseClick(pager.previousButton(), Qt::LeftButton);
    EXPECT_EQ(chosen.last()[0].toInt(), 1);
}

TEST(Pager, NinePagesWithTheFifthShownHaveTwoGaps) {
    // 90 items at 10 a page give nine pages, and page 4 shows 2 to 6 with a gap on each side. On
    // the buttons that reads 1, 3 to 7 and 9, and pages 2 and 8 are left out.
    Pager pager(90, 10, 4);
    EXPECT_EQ(labels(pager),
              (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("4"),
                           QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                           QStringLiteral("9")}));
}

TEST(ProgressPanel, ShowsOnlyWhatItIsGiven) {
    QWidget host;
    // The host owns the panel. There is no layout, so the panel is given its size by hand below.
    auto* panel =
        new ProgressPanel({QStringLiteral("Scanning"), {}, {}, std::nullopt, {}}, nullptr, &host);
    host.resize(480, 160);
    panel->resize(480, 140);
    host.show();
    // isVisible() is true only if all parents are shown too, so without the host on screen the
    // checks for hidden labels would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Scanning"));
    EXPECT_FALSE(panel->detailLabel()->isVisible());
    EXPECT_FALSE(panel->subdetailLabel()->isVisible());
    EXPECT_FALSE(panel->figureLabel()->isVisible());
    // Without a fraction the bar has no percentage to report and gives a text instead.
    EXPECT_EQ(accessibleValueOf(*panel->bar()), QStringLiteral("in progress"));

    // The 200 letters in the middle make the path wider than the panel of 480, so it has to be
    // shortened.
    const QString path = QStringLiteral("/home/someone/") + QString(200, QLatin1Char('x')) +
                         QStringLiteral("/the-end.bin");
    panel->setContent({QStringLiteral("Scanning"), QStringLiteral("Home folder"), path, 0.5,
                       QStringLiteral("50%")});
    EXPECT_TRUE(panel->subdetailLabel()->isVisible());
    EXPECT_TRUE(panel->subdetailLabel()->text().startsWith(QStringLiteral("/home/someone/")));
    EXPECT_TRUE(panel->subdetailLabel()->text().endsWith(QStringLiteral("the-end.bin")));
    // The cut is made in the middle with an ellipsis, so the start of the path and the file name
    // both stay readable. The label's text is itself the shortened one.
    EXPECT_TRUE(panel->subdetailLabel()->text().contains(QChar(0x2026)));
    EXPECT_EQ(accessibleValueOf(*panel->bar()), QStringLiteral("50 percent"));
}

} // namespace
} // namespace orvane::design
