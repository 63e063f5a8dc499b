/*
 * Checks the arithmetic behind a pager: which page numbers to show, how many pages there are,
 * which one is current and the text for the items on it. Pages count from zero here, while the
 * range text counts items from one.
 */
#include "OrvaneApp/Design/Math/PagerWindow.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace orvane::design {
namespace {

TEST(PagerWindow, NumbersShowTheEndsAndAWindowWithGaps) {
    struct Case {
        int page;
        int pages;
        std::vector<int> expected;
    };
    // The window reaches two pages to each side of the current one, and the first and last page
    // are added. Negative entries are gaps, -1 for the first and -2 for the second. Page 4 of 10
    // gives 2 to 6, and its first gap stands for page 1 alone.
    const Case cases[] = {
        {0, 10, {0, 1, 2, -1, 9}},
        {2, 10, {0, 1, 2, 3, 4, -1, 9}},
        {3, 10, {0, 1, 2, 3, 4, 5, -1, 9}},
        {4, 10, {0, -1, 2, 3, 4, 5, 6, -2, 9}},
        {5, 10, {0, -1, 3, 4, 5, 6, 7, -2, 9}},
        {9, 10, {0, -1, 7, 8, 9}},
        {0, 2, {0, 1}},
        {2, 5, {0, 1, 2, 3, 4}},
        {4, 9, {0, -1, 2, 3, 4, 5, 6, -2, 8}},
        {0, 1, {0}},
        {0, 0, {}},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(PagerWindow::numbers(testCase.page, testCase.pages), testCase.expected)
            << "page " << testCase.page << " of " << testCase.pages;
    }
}

// Two gaps need page - 2 > 1 and page + 2 < pages - 2, so page is at least 4 and pages at least 9.
TEST(PagerWindow, EightPagesOrFewerNeverShowTwoGaps) {
    for (int pages = 1; pages <= 8; ++pages) {
        for (int page = 0; page < pages; ++page) {
            int gaps = 0;
            for (const int entry : PagerWindow::numbers(page, pages)) {
                gaps += entry < 0 ? 1 : 0;
            }
            EXPECT_LE(gaps, 1) << page << " of " << pages;
        }
    }
}

TEST(PagerWindow, PagesCurrentAndRangeText) {
    struct Case {
        int total;
        int pageSize;
        int page;
        int pages;
        int current;
        const char* range;
    };
    // For 230 items at 100 a page, page 7 is pulled back to 2, and the range runs from 2 * 100 + 1
    // = 201 to 230 instead of 300. A page size of 0 counts as 1.
    const Case cases[] = {
        {0, 10, 0, 0, 0, nullptr},
        {10, 10, 0, 1, 0, nullptr},
        {11, 10, 1, 2, 1, "11\u201311 of 11"},
        {230, 100, 2, 3, 2, "201\u2013230 of 230"},
        {230, 100, 7, 3, 2, "201\u2013230 of 230"},
        {230, 100, -4, 3, 0, "1\u2013100 of 230"},
        {5, 0, 1, 5, 1, "2\u20132 of 5"},
    };
    for (const Case& testCase : cases) {
        const int pages = PagerWindow::pageCount(testCase.total, testCase.pageSize);
        EXPECT_EQ(pages, testCase.pages) << testCase.total;
        const int current = PagerWindow::currentPage(testCase.page, pages);
        EXPECT_EQ(current, testCase.current) << testCase.total;
        if (testCase.range) {
            EXPECT_EQ(PagerWindow::rangeText(current, testCase.pageSize, testCase.total),
                      QString::fromUtf8(testCase.range));
        }
    }
}

} // namespace
} // namespace orvane::design
