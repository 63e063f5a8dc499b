#pragma once
// The widths of the design system's bars: the progress bar's fill, sheen and sweep, the meter's
// fill, the segment bar's shares and the ranked bars. Inputs that are not numbers are clamped
// here, so the painters only ever see finite widths.

#include <optional>
#include <span>
#include <vector>

namespace orvane::design {

struct BarGeometry {
    BarGeometry() = delete;

    // Progress bar, determinate: the done width (W at 1 or more, 0 when negative or not a
    // number), and the fill width, never below the bar's height so an empty bar shows a dot.
    static double progressDoneWidth(double fraction, double width);
    static double progressFillWidth(double fraction, double width, double height);
    // The sheen's width and its offset from the fill's leading edge at time `t` seconds.
    static double sheenWidth(double fillWidth);
    static double sheenOffset(double fillWidth, double t);
    // The indeterminate segment's width and offset at time `t`; in the middle with reduced motion.
    static double sweepWidth(double width);
    static double sweepOffset(double width, double t, bool reduceMotion);

    // The meter's filled share: the fraction in [0, 1], full when it is not a number.
    static double meterFraction(double fraction);

    // One width per segment: W × value ÷ total − 2, at least 0. Negative and non-numeric values
    // count as 0.
    static std::vector<double> segmentWidths(std::span<const double> values, double width);

    // A ranked bar: W × value ÷ scale, at most W, at least a 2-point stub.
    static double rankedScale(std::span<const double> values, std::optional<double> maxValue);
    static double rankedWidth(double value, double scale, double width);
};

} // namespace orvane::design
