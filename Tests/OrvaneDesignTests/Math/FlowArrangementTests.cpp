/*
 * Checks, from one table of cases, how children of given sizes are laid left to right and broken
 * into lines, comparing both the position of each child and the total size.
 */
#include "OrvaneApp/Design/Math/FlowArrangement.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace orvane::design {
namespace {

TEST(FlowArrangement, WrapsWhenTheNextChildWouldPassTheWidth) {
    struct Case {
        const char* name;
        std::vector<QSizeF> sizes;
        std::optional<double> width;
        std::vector<QPointF> points;
        QSizeF size;
    };
    const std::vector<QSizeF> fourOf50(4, QSizeF(50, 20));
    // The gaps are 12 across and 4 down, so three children of 50 need 50 + 12 + 50 + 12 + 50 =
    // 174, and a width of 173 leaves two to a line. A child wider than the width still gets a line
    // of its own, and the reported width is then 300, not 100.
    const Case cases[] = {
        {"no children", {}, 100.0, {}, {0, 0}},
        {"exact fit stays", fourOf50, 174.0, {{0, 0}, {62, 0}, {124, 0}, {0, 24}}, {174, 44}},
        {"one point short wraps", fourOf50, 173.0, {{0, 0}, {62, 0}, {0, 24}, {62, 24}}, {112, 44}},
        {"no width is one line",
         fourOf50,
         std::nullopt,
         {{0, 0}, {62, 0}, {124, 0}, {186, 0}},
         {236, 20}},
        {"a wide child sits alone",
         {{30, 10}, {300, 12}, {30, 10}},
         100.0,
         {{0, 0}, {0, 14}, {0, 30}},
         {300, 40}},
        {"lines as high as their tallest",
         {{40, 10}, {40, 30}, {40, 5}},
         100.0,
         {{0, 0}, {52, 0}, {0, 34}},
         {92, 39}},
    };
    for (const Case& testCase : cases) {
        const auto result = FlowArrangement::arrange(testCase.sizes, testCase.width, 12, 4);
        EXPECT_EQ(result.points, testCase.points) << testCase.name;
        EXPECT_EQ(result.size, testCase.size) << testCase.name;
    }
}

} // namespace
} // namespace orvane::design
