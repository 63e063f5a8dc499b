/*
 * Stateless arithmetic that turns fractions, values or a time into widths and offsets in the unit
 * of the width passed in. The moving parts use only the fractional part of time multiplied by a
 * rate, so they loop without end. Each loop starts just before the leading edge and ends at the
 * far one, so the jump back happens out of view.
 */
#include "OrvaneApp/Design/Math/BarGeometry.hpp"

#include "OrvaneApp/Design/Math/Saturating.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::design {
namespace {

double fractionalPart(double value) {
    // Floor, not truncation, keeps negative times moving forward: -0.25 gives 0.75.
    return value - std::floor(value);
}

double finiteOrZero(double value) {
    return std::isfinite(value) && value > 0 ? value : 0;
}

} // namespace

double BarGeometry::progressDoneWidth(double fraction, double width) {
    return clampedFraction(fraction, 0, 1, 0) * width;
}

double BarGeometry::progressFillWidth(double fraction, double width, double height) {
    return std::max(progressDoneWidth(fraction, width), height);
}

double BarGeometry::sheenWidth(double fillWidth) {
    return std::max(0.25 * fillWidth, 40.0);
}

double BarGeometry::sheenOffset(double fillWidth, double t) {
    const double sheen = sheenWidth(fillWidth);
    // A fill of 200 has a sheen of 50, which runs from -50 to 200 in about 1.7 seconds.
    return fractionalPart(0.6 * t) * (sheen + fillWidth) - sheen;
}

double BarGeometry::sweepWidth(double width) {
    return 0.28 * width;
}

double BarGeometry::sweepOffset(double width, double t, bool reduceMotion) {
    const double segment = sweepWidth(width);
    if (reduceMotion) {
        return (width - segment) / 2;
    }
    return fractionalPart(0.45 * t) * (width + segment) - segment;
}

double BarGeometry::meterFraction(double fraction) {
    return clampedFraction(fraction, 0, 1, 1);
}

std::vector<double> BarGeometry::segmentWidths(std::span<const double> values, double width) {
    double total = 0;
    for (const double value : values) {
        total += finiteOrZero(value);
    }
    // Keeps the division below from being 0 / 0 when no value counts; every width then ends at 0.
    total = std::max(total, std::numeric_limits<double>::denorm_min());
    std::vector<double> widths;
    widths.reserve(values.size());
    for (const double value : values) {
        // Values 1 and 3 in a width of 100 give 23 and 73.
        const double share = width * finiteOrZero(value) / total - 2;
        widths.push_back(std::isfinite(share) ? std::max(0.0, share) : 0.0);
    }
    return widths;
}

double BarGeometry::rankedScale(std::span<const double> values, std::optional<double> maxValue) {
    double scale = 1;
    if (maxValue && std::isfinite(*maxValue)) {
        scale = *maxValue;
    } else if (!values.empty()) {
        scale = -std::numeric_limits<double>::infinity();
        for (const double value : values) {
            if (std::isfinite(value)) {
                scale = std::max(scale, value);
            }
        }
        if (!std::isfinite(scale)) {
            scale = 1;
        }
    }
    // rankedWidth() divides by this, so a zero or negative scale is raised to the smallest
    // positive number.
    return std::max(scale, std::numeric_limits<double>::denorm_min());
}

double BarGeometry::rankedWidth(double value, double scale, double width) {
    const double share = value / scale;
    // An infinite share fails the comparison and gets the full width; a negative one is lifted to
    // the stub below.
    double bar = std::isnan(share) ? 0 : (share < 1 ? width * share : width);
    return std::max(bar, 2.0);
}

} // namespace orvane::design
