/*
 * Checks how weights are turned into tiles that fill a rectangle, each tile with an area in
 * proportion to its weight. Every tile carries the index of its weight in the input, since weights
 * that are skipped would otherwise shift the numbering. One test compares small layouts tile by
 * tile, and the other checks the bounds and total area of a large one.
 */
#include "OrvaneApp/Design/Math/TreemapLayout.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace orvane::design {
namespace {

struct LayoutCase {
    const char* name;
    std::vector<double> weights;
    QRectF bounds;
    std::vector<TreemapRect> expected;
};

// The ASSERT leaves only this helper, so a wrong count ends the current case before the loop could
// index past the end, and the caller goes on with the next case. The tolerance is there because
// frames such as 12 / 7 have no exact binary value.
void expectRects(const std::vector<TreemapRect>& actual, const std::vector<TreemapRect>& expected,
                 const char* name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t index = 0; index < actual.size(); ++index) {
        EXPECT_EQ(actual[index].index, expected[index].index) << name << " #" << index;
        EXPECT_NEAR(actual[index].frame.x(), expected[index].frame.x(), 1e-9) << name;
        EXPECT_NEAR(actual[index].frame.y(), expected[index].frame.y(), 1e-9) << name;
        EXPECT_NEAR(actual[index].frame.width(), expected[index].frame.width(), 1e-9) << name;
        EXPECT_NEAR(actual[index].frame.height(), expected[index].frame.height(), 1e-9) << name;
    }
}

TEST(TreemapLayout, PlacesTheSquarifiedRows) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the case of seven, the weights add up to 24, the area of 6 by 4, so each weight is its
    // tile's area. The two sixes fill a column 12 / 4 = 3 wide. Then 4 and 3 share a row 7 / 3
    // high across the remaining 3, and the last three stand side by side below it. Equal weights
    // show the tie: alone or stacked, the worst side ratio is 2, and the second tile joins the
    // column.
    const LayoutCase cases[] = {
        {"no weights", {}, {0, 0, 10, 10}, {}},
        {"only zeros", {0, 0, 0}, {0, 0, 10, 10}, {}},
        {"zero width", {1, 2}, {0, 0, 0, 10}, {}},
        {"zero height", {1, 2}, {0, 0, 10, 0}, {}},
        {"not a number", {nan, 4}, {0, 0, 4, 2}, {{1, {0, 0, 4, 2}}}},
        {"zero and negative skipped",
         {0, 5, -1, 3},
         {0, 0, 10, 10},
         {{1, {0, 0, 6.25, 10}}, {3, {6.25, 0, 3.75, 10}}}},
        {"single tile", {7}, {0, 0, 100, 50}, {{0, {0, 0, 100, 50}}}},
        {"equal weights join a column",
         {1, 1},
         {0, 0, 10, 10},
         {{0, {0, 0, 10, 5}}, {1, {0, 5, 10, 5}}}},
        {"the classic seven",
         {6, 6, 4, 3, 2, 2, 1},
         {0, 0, 6, 4},
         {{0, {0, 0, 3, 2}},
          {1, {0, 2, 3, 2}},
          {2, {3, 0, 12.0 / 7, 7.0 / 3}},
          {3, {3 + 12.0 / 7, 0, 9.0 / 7, 7.0 / 3}},
          {4, {3, 7.0 / 3, 1.2, 5.0 / 3}},
          {5, {4.2, 7.0 / 3, 1.2, 5.0 / 3}},
          {6, {5.4, 7.0 / 3, 0.6, 5.0 / 3}}}},
        {"offset bounds", {1}, {5, 7, 2, 3}, {{0, {5, 7, 2, 3}}}},
    };
    for (const LayoutCase& testCase : cases) {
        expectRects(TreemapLayout::layout(testCase.weights, testCase.bounds), testCase.expected,
                    testCase.name);
    }
}

TEST(TreemapLayout, ManyTilesCoverTheRectangleWithoutOverlap) {
    std::vector<double> weights;
    for (int index = 0; index < 400; ++index) {
        weights.push_back(1000.0 / (index + 1));
    }
    const auto rects = TreemapLayout::layout(weights, {0, 0, 800, 500});
    // All 400 weights are positive, so none may be skipped.
    ASSERT_EQ(rects.size(), weights.size());
    double area = 0;
    for (const TreemapRect& rect : rects) {
        EXPECT_GE(rect.frame.left(), -1e-9);
        EXPECT_LE(rect.frame.right(), 800 + 1e-6);
        EXPECT_LE(rect.frame.bottom(), 500 + 1e-6);
        area += rect.frame.width() * rect.frame.height();
    }
    // The allowance is wider than for single frames because rounding adds up over 400 products.
    EXPECT_NEAR(area, 800.0 * 500.0, 1e-3);
}

} // namespace
} // namespace orvane::design
