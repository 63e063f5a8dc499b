/*
 * Converts byte counts into bar widths and spaces the hatch strokes, without touching any widget.
 */
#include "OrvaneApp/Views/Shell/DiskBarRules.hpp"

#include <algorithm>

namespace orvane {

DiskBarSegments diskBarSegments(std::int64_t total, std::int64_t free, std::int64_t recommended,
                                std::int64_t yourCall, double width) {
    // At least 1, so an unknown total of 0 does not divide by zero.
    const double denominator = static_cast<double>(std::max<std::int64_t>(total, 1));
    const double otherUsedBytes =
        std::max(0.0, static_cast<double>(total - free) - static_cast<double>(recommended) -
                          static_cast<double>(yourCall));
    DiskBarSegments segments;
    segments.otherUsed = otherUsedBytes * width / denominator;
    double taken = segments.otherUsed;
    // With total 1000, free 400, recommended 100, yourCall 1 and width 200, other use takes 99.8,
    // yourCall is raised from 0.2 to 2, recommended takes 20, and free gets the remaining 78.2
    // rather than 80.
    if (yourCall >= 1) {
        segments.yourCall = std::max(static_cast<double>(yourCall) * width / denominator, 2.0);
        taken += *segments.yourCall;
    }
    if (recommended >= 1) {
        segments.recommended =
            std::max(static_cast<double>(recommended) * width / denominator, 2.0);
        taken += *segments.recommended;
    }
    segments.free = std::max(0.0, width - taken);
    return segments;
}

// Width 10 and height 6 give -6, -1.5, 3 and 7.5; the strokes starting left of 0 fill the leading
// corner.
std::vector<double> hatchStrokeStarts(double width, double height) {
    std::vector<double> starts;
    // Counted in whole steps so that repeated additions do not drift.
    for (int step = 0;; ++step) {
        const double x = -height + step * hatchSpacing;
        if (x >= width) {
            break;
        }
        starts.push_back(x);
    }
    return starts;
}

} // namespace orvane
