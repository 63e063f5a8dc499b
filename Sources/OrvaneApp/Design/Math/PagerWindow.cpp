/*
 * Works out the pager's figures from zero-based page indices; the range text alone counts from 1.
 */
#include "OrvaneApp/Design/Math/PagerWindow.hpp"

#include <algorithm>

namespace orvane::design {

int PagerWindow::pageCount(int total, int pageSize) {
    const long long size = std::max(pageSize, 1);
    const long long items = std::max(total, 0);
    // The sum is made in 64 bits, as it can exceed an int. 101 items at 50 a page give 150 / 50 =
    // 3 pages.
    return static_cast<int>((items + size - 1) / size);
}

int PagerWindow::currentPage(int page, int pages) {
    // With no pages the inner minimum is at most -1, which the outer maximum lifts to 0.
    return std::max(0, std::min(page, pages - 1));
}

std::vector<int> PagerWindow::numbers(int page, int pages) {
    std::vector<int> result;
    const int windowStart = std::max(page - 2, 0);
    const int windowEnd = std::min(page + 2, pages - 1);
    int lastShown = -1;
    int gaps = 0;
    for (int index = 0; index < pages; ++index) {
        const bool wanted =
            index == 0 || index == pages - 1 || (index >= windowStart && index <= windowEnd);
        if (!wanted) {
            continue;
        }
        if (lastShown >= 0 && lastShown < index - 1) {
            // Markers are negative, so they cannot be taken for a page, and each one is different.
            // Page 5 of 10 gives 0, -1, 3, 4, 5, 6, 7, -2, 9.
            result.push_back(-(++gaps));
        }
        result.push_back(index);
        lastShown = index;
    }
    return result;
}

QString PagerWindow::rangeText(int current, int pageSize, int total) {
    const long long size = std::max(pageSize, 1);
    const long long first = static_cast<long long>(current) * size + 1;
    // The total cuts a partly filled last page: index 2 at 50 a page, of 120, reads 101 to 120.
    const long long last =
        std::min((static_cast<long long>(current) + 1) * size, static_cast<long long>(total));
    return QStringLiteral("%1\u2013%2 of %3").arg(first).arg(last).arg(total);
}

} // namespace orvane::design
