/*
 * Drops weights that are not positive, scales the rest so that together they fill the bounds, and
 * then cuts strips off the free rectangle. Each strip lies along the shorter free side and takes
 * weights in order for as long as its worst tile shape does not get worse. The strip is then
 * placed and the free rectangle shrinks by its thickness. Placed tiles are not moved again.
 */
#include "OrvaneApp/Design/Math/TreemapLayout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::design {
namespace {

struct Area {
    int index;
    // Holds the raw weight at first, and the scaled area once the sum is known.
    double area;
};

// The worst aspect ratio of a row of `count` areas whose sum, smallest and largest are given,
// laid along `side`.
double worst(double sum, double smallest, double largest, double side) {
    // The row is sum / side thick and a tile is area * side / sum long, so the worst ratio belongs
    // to the largest or the smallest area. An area that is not positive counts as infinitely bad,
    // which avoids dividing by zero.
    if (!(smallest > 0)) {
        return std::numeric_limits<double>::infinity();
    }
    const double sideSquared = side * side;
    const double sumSquared = sum * sum;
    return std::max(sideSquared * largest / sumSquared, sumSquared / (sideSquared * smallest));
}

} // namespace

std::vector<TreemapRect> TreemapLayout::layout(std::span<const double> weights,
                                               const QRectF& bounds) {
    std::vector<Area> remaining;
    remaining.reserve(weights.size());
    double sum = 0;
    for (std::size_t index = 0; index < weights.size(); ++index) {
        if (weights[index] > 0) { // false for NaN
            remaining.push_back({static_cast<int>(index), weights[index]});
            sum += weights[index];
        }
    }
    std::vector<TreemapRect> result;
    if (remaining.empty() || !(sum > 0) || !(bounds.width() > 0) || !(bounds.height() > 0)) {
        return result;
    }
    const double scale = (bounds.width() * bounds.height()) / sum;
    for (Area& pair : remaining) {
        pair.area = scale * pair.area;
    }
    result.reserve(remaining.size());

    double freeX = bounds.x();
    double freeY = bounds.y();
    double freeWidth = bounds.width();
    double freeHeight = bounds.height();
    std::size_t next = 0;
    while (next < remaining.size()) {
        const double side = std::min(freeWidth, freeHeight);
        // Rounding can use up the free space early; weights still waiting then get no tile.
        if (!(side > 0)) {
            break;
        }
        // The row is remaining[next, end); its sum, smallest and largest are kept running so a
        // row costs one pass over its members.
        std::size_t end = next + 1;
        double rowSum = remaining[next].area;
        double smallest = rowSum;
        double largest = rowSum;
        while (end < remaining.size()) {
            const double candidate = remaining[end].area;
            const double before = worst(rowSum, smallest, largest, side);
            const double after = worst(rowSum + candidate, std::min(smallest, candidate),
                                       std::max(largest, candidate), side);
            // A tie still joins. Weights 3, 2 and 1 in 60 by 40 become areas 1200, 800 and 400:
            // the first alone has ratio 1.33, with the second the worst is 3.125, so the first
            // fills a 30 by 40 strip by itself.
            if (std::isnan(before) || std::isnan(after) || after > before) {
                break;
            }
            rowSum += candidate;
            smallest = std::min(smallest, candidate);
            largest = std::max(largest, candidate);
            ++end;
        }
        const double thickness = rowSum / side;
        // Free space at least as wide as it is high gets its strip as a column at the left,
        // otherwise as a row across the top.
        const bool column = freeHeight <= freeWidth;
        double offset = 0;
        for (std::size_t member = next; member < end; ++member) {
            const double length = remaining[member].area / thickness;
            const QRectF frame = column ? QRectF(freeX, freeY + offset, thickness, length)
                                        : QRectF(freeX + offset, freeY, length, thickness);
            result.push_back({remaining[member].index, frame});
            offset += length;
        }
        if (column) {
            freeX += thickness;
            freeWidth = std::max(freeWidth - thickness, 0.0);
        } else {
            freeY += thickness;
            freeHeight = std::max(freeHeight - thickness, 0.0);
        }
        next = end;
    }
    return result;
}

} // namespace orvane::design
