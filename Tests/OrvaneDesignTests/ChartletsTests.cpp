/*
 * Checks the arithmetic of small layouts and charts: where a flow layout breaks its lines, how a
 * sparkline maps values to points and how ranked bars scale. These figures are asked of the
 * widgets directly, without showing them. The selection test alone shows its widget, because it
 * clicks on a row and expects the callback to receive that row's id.
 */
#include "OrvaneApp/Design/FlowLayout.hpp"
#include "OrvaneApp/Design/RankedBars.hpp"
#include "OrvaneApp/Design/Sparkline.hpp"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace orvane::design {
namespace {

// A child with a fixed preferred size.
class Block : public QWidget {
public:
    Block(QSize size, QWidget* parent) : QWidget(parent), size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

TEST(FlowLayout, WrapsChildrenIntoLinesAtTheirPreferredSizes) {
    QWidget host;
    auto* flow = new FlowLayout(12, 4, &host);
    std::vector<QWidget*> blocks;
    for (int index = 0; index < 4; ++index) {
        blocks.push_back(new Block({50, 20}, &host));
        flow->addWidget(blocks.back());
    }
    // Three blocks of 50 with two gaps of 12 need exactly 174, so the fourth wraps and the height
    // is 20 + 4 + 20 = 44. One pixel less, as with 173 below, pushes the third block down too. The
    // preferred size is a single line: 4 * 50 + 3 * 12 = 236.
    EXPECT_EQ(flow->heightForWidth(174), 44);
    EXPECT_EQ(flow->sizeHint(), QSize(236, 20));
    flow->setGeometry(QRect(0, 0, 174, 44));
    EXPECT_EQ(blocks[2]->geometry(), QRect(124, 0, 50, 20));
    EXPECT_EQ(blocks[3]->geometry(), QRect(0, 24, 50, 20));
    flow->setGeometry(QRect(0, 0, 173, 44));
    EXPECT_EQ(blocks[2]->geometry(), QRect(0, 24, 50, 20));

    QWidget empty;
    auto* none = new FlowLayout(12, 4, &empty);
    EXPECT_EQ(none->heightForWidth(100), 0);
}

TEST(Sparkline, SpreadsTheValuesOverItsRectangle) {
    Sparkline line({-2, 2}, Theme::series[0]);
    line.resize(100, 20);
    // The smallest value sits on the lower edge and the largest on the upper one, since y grows
    // downwards. A single value makes no line, so it gives no points.
    EXPECT_EQ(line.linePoints(), (std::vector<QPointF>{{0, 20}, {100, 0}}));
    line.setValues({7});
    EXPECT_TRUE(line.linePoints().empty());
}

TEST(RankedBars, ScalesToTheLargestRowAndKeepsAStub) {
    RankedBars bars(
        {{QStringLiteral("a"), QStringLiteral("Safari"), 10, QStringLiteral("10 MB"), {}},
         {QStringLiteral("b"), QStringLiteral("Mail"), 5, QStringLiteral("5 MB"),
          QStringLiteral("helper")},
         {QStringLiteral("c"), QStringLiteral("Idle"), 0, QStringLiteral("0 B"), {}}},
        Theme::series[0]);
    EXPECT_EQ(bars.barWidth(0, 300), 300);
    EXPECT_EQ(bars.barWidth(1, 300), 150);
    // Zero would scale to no width at all; a stub of 2 keeps the row's bar visible.
    EXPECT_EQ(bars.barWidth(2, 300), 2);
    ASSERT_EQ(bars.rowWidgets().size(), 3u);
    EXPECT_EQ(bars.rowWidgets()[1]->accessibleName(), QStringLiteral("Mail: 5 MB"));
    // No callback was given, so the rows are not buttons.
    EXPECT_EQ(qobject_cast<QAbstractButton*>(bars.rowWidgets()[0]), nullptr);
    EXPECT_TRUE(bars.rowWidgets()[0]->toolTip().isEmpty());
}

TEST(RankedBars, SelectableRowsHandBackTheirId) {
    QString chosen;
    RankedBars bars(
        {{QStringLiteral("net-1"), QStringLiteral("Firefox"), 4, QStringLiteral("4 KB/s"), {}}},
        Theme::series[2], 2.0, [&](const QString& id) { chosen = id; });
    // The value 4 is above the 2.0 given to the constructor, yet the bar stops at the available
    // 300.
    EXPECT_EQ(bars.barWidth(0, 300), 300);
    auto* row = qobject_cast<QAbstractButton*>(bars.rowWidgets()[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->toolTip(), QStringLiteral("Show what is in Firefox"));
    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    bars.resize(300, 60);
    bars.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bars));
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(chosen, QStringLiteral("net-1"));
}

} // namespace
} // namespace orvane::design
