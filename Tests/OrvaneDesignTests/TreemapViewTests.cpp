/*
 * Gives the treemap items of known size in a view of known size, so that each tile's place can be
 * worked out by hand. Sizes decide the order and area of the tiles, and tiles refer back to the
 * sorted items by index. The pointer test relies on that layout to aim at a tile or at the gap
 * between two.
 */
#include "OrvaneApp/Design/TreemapView.hpp"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace orvane::design {
namespace {

TreemapItem item(const char* id, std::int64_t bytes, bool folder = false) {
    return {QString::fromUtf8(id), QStringLiteral("Item ") + QString::fromUtf8(id), bytes,
            Theme::series[0], folder};
}

TEST(TreemapView, SortsBySizeAndSkipsEmptyItems) {
    TreemapView view;
    view.resize(300, 200);
    view.setItems({item("a", 10), item("b", 0), item("c", 30), item("d", -5), item("e", 10)});
    const auto& sorted = view.sortedItems();
    // Sorting keeps all five items, even those that get no tile. The equal sizes a and e stay in
    // the order given.
    ASSERT_EQ(sorted.size(), 5u);
    EXPECT_EQ(sorted[0].id, QStringLiteral("c"));
    EXPECT_EQ(sorted[1].id, QStringLiteral("a"));
    EXPECT_EQ(sorted[2].id, QStringLiteral("e"));
    EXPECT_EQ(view.tiles().size(), 3u);
    EXPECT_EQ(TreemapView::helpText(sorted[0]), QStringLiteral("Item c \u2014 30 B"));
    // The size of d is -5, which sorts last and reads as 0 B.
    EXPECT_EQ(TreemapView::accessibleText(sorted[4]), QStringLiteral("Item d, 0 B"));
}

TEST(TreemapView, TinyTilesAreNotMadeAndSmallOnesHaveNoLabel) {
    TreemapView view;
    // A 100 × 100 tile and a 60 × 100 one: only the first has room for its label.
    view.resize(160, 100);
    view.setItems({item("big", 100), item("narrow", 60)});
    ASSERT_EQ(view.tiles().size(), 2u);
    EXPECT_TRUE(view.tiles()[0].labelled);
    EXPECT_FALSE(view.tiles()[1].labelled);
    // 60 points of width less the 2-point gap.
    EXPECT_NEAR(view.tiles()[1].rect.width(), 58, 1e-9);
    // A 1 × 10 sliver is not made at all.
    view.resize(101, 10);
    view.setItems({item("wide", 1000), item("sliver", 10)});
    ASSERT_EQ(view.tiles().size(), 1u);
    // A tile's `item` is an index into sortedItems(), not into the list passed to setItems.
    EXPECT_EQ(view.sortedItems()[view.tiles()[0].item].id, QStringLiteral("wide"));
}

TEST(TreemapView, HoverFollowsThePointerAndAClickSelects) {
    TreemapView view;
    view.resize(200, 100);
    // Equal sizes split the 200 points in half, so the tiles meet at x = 100.
    view.setItems({item("a", 1), item("b", 1)});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy selected(&view, &TreemapView::selected);

    QTest::mouseMove(&view, QPoint(50, 50));
    EXPECT_EQ(view.hoveredId(), QStringLiteral("a"));
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&view, QPoint(150, 50));
    EXPECT_EQ(view.hoveredId(), QStringLiteral("b"));
    // The 2-point gap between the tiles is over no tile.
    QTest::mouseMove(&view, QPoint(100, 50));
    EXPECT_FALSE(view.hoveredId());

    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(150, 50));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].value<TreemapItem>().id, QStringLiteral("b"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.hoveredId());
}

} // namespace
} // namespace orvane::design
