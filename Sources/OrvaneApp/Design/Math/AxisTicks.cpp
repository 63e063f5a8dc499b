/*
 * Both functions divide the range's length by the desired count, pick a round step near that, and
 * have multiplesInside() list the step's multiples within the range. Ticks are therefore anchored
 * at zero, not at the range's start, and keep their places while a range slides with an unchanged
 * step.
 */
#include "OrvaneApp/Design/Math/AxisTicks.hpp"

#include <array>
#include <cmath>

namespace orvane::design {
namespace {

// More ticks than this is a fault of the range, not a chart; it also bounds the loops.
constexpr std::size_t tickLimit = 64;

std::vector<double> multiplesInside(ClosedRange range, double step) {
    std::vector<double> ticks;
    if (!(step > 0) || !std::isfinite(range.lower) || !std::isfinite(range.upper)) {
        return ticks;
    }
    // The tolerance keeps a tick on the bound itself despite rounding: 0.1 + 0.2 divided by 0.1
    // comes out just above 3 and would otherwise start at 4.
    const double first = std::ceil(range.lower / step - 1e-9);
    for (double multiple = first; ticks.size() < tickLimit; ++multiple) {
        const double value = multiple * step;
        if (value > range.upper + step * 1e-9) {
            break;
        }
        // -0 would be written "-0".
        ticks.push_back(value == 0 ? 0.0 : value);
    }
    return ticks;
}

} // namespace

std::vector<double> valueTicks(ClosedRange range, int desired) {
    const double length = range.length();
    if (!(length > 0) || !std::isfinite(length) || desired < 1) {
        return {};
    }
    const double rough = length / desired;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * magnitude;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        // A step may be up to a quarter finer than asked. For 0 to 100 with 4 desired, rough is 25
        // and the bar 18.75, so 20 is taken.
        if (factor * magnitude >= rough * 0.75) {
            step = factor * magnitude;
            break;
        }
    }
    return multiplesInside(range, step);
}

TimeTicks timeTicks(ClosedRange range, int desired) {
    constexpr std::array<double, 22> steps{
        1,    2,    5,    10,    15,    30,    60,    120,    300,    600,     900,
        1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800, 2592000, 31536000};
    const double length = range.length();
    if (!(length > 0) || !std::isfinite(length) || desired < 1) {
        return {};
    }
    const double rough = length / desired;
    double step = steps.back();
    for (const double candidate : steps) {
        if (candidate >= rough) {
            step = candidate;
            break;
        }
    }
    return {multiplesInside(range, step), step};
}

} // namespace orvane::design
