/*
 * Splits each series into runs of neighbouring points to be treated as unbroken. A run ends at a
 * point whose time or value is not finite, or where the time since the previous point exceeds a
 * threshold. That threshold is the caller's, or else comes from inferredGap() for each series
 * separately.
 */
#include "OrvaneApp/Design/Math/ChartGaps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::design {

double inferredGap(SeriesPoints points) {
    // Two points have a single spacing, which says nothing about what is usual, so no gap is ever
    // found.
    if (points.size() < 3) {
        return std::numeric_limits<double>::infinity();
    }
    std::vector<double> spacings;
    spacings.reserve(points.size() - 1);
    for (std::size_t index = 1; index < points.size(); ++index) {
        const double spacing = points[index].time.secondsSince(points[index - 1].time);
        // A sort needs a strict order, which not-a-number breaks.
        if (!std::isnan(spacing)) {
            spacings.push_back(spacing);
        }
    }
    if (spacings.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    // The element a full sort would put at the middle index, without sorting the rest.
    const auto middle = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
    // The median keeps an outage from raising its own threshold: spacings of 10, 10, 10 and 60
    // give 35, so the 60 splits the series.
    std::nth_element(spacings.begin(), middle, spacings.end());
    const double gap = 3.5 * *middle;
    return gap <= 5 ? 5 : gap;
}

std::vector<SeriesRun> seriesRuns(std::span<const SeriesPoints> series,
                                  std::optional<double> maxGap) {
    std::vector<SeriesRun> runs;
    for (std::size_t seriesIndex = 0; seriesIndex < series.size(); ++seriesIndex) {
        const SeriesPoints points = series[seriesIndex];
        const double threshold = maxGap ? *maxGap : inferredGap(points);
        SeriesRun run{seriesIndex, 0, 0, 0};
        const auto close = [&] {
            // Closing an empty run does nothing, so several bad points in a row leave no empty
            // runs and no holes in the numbering.
            if (run.count > 0) {
                runs.push_back(run);
                ++run.index;
                run.count = 0;
            }
        };
        for (std::size_t index = 0; index < points.size(); ++index) {
            const SamplePoint& point = points[index];
            if (!std::isfinite(point.time.secondsSince1970) || !std::isfinite(point.value)) {
                close();
                continue;
            }
            if (run.count > 0 &&
                point.time.secondsSince(points[run.first + run.count - 1].time) > threshold) {
                close();
            }
            if (run.count == 0) {
                run.first = index;
            }
            ++run.count;
        }
        close();
    }
    return runs;
}

} // namespace orvane::design
