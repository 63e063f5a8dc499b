#pragma once
// The arithmetic of the pager under a long list: how many pages, which one is shown, which page
// numbers to offer and the range text.

#include <QString>
#include <vector>

namespace orvane::design {

struct PagerWindow {
    PagerWindow() = delete;

    // Pages needed for `total` items, rounded up; 0 for an empty list. A page size below 1
    // counts as 1.
    static int pageCount(int total, int pageSize);

    // The page shown: `page` limited to the last page (and to 0 when negative or no pages).
    static int currentPage(int page, int pages);

    // The page indices to offer for page `page` of `pages`: the first, the last and two either
    // side of `page`, with a gap marker (-1, -2, …) wherever pages are skipped.
    static std::vector<int> numbers(int page, int pages);

    // "F–L of T" for the shown page.
    static QString rangeText(int current, int pageSize, int total);
};

} // namespace orvane::design
