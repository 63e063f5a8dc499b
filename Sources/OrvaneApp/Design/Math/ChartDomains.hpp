#pragma once
// The ranges a time-series chart maps onto its plot when the caller fixes none: a value range
// that always includes zero with headroom above the highest sample, and a time range that spans
// the samples.

#include "OrvaneApp/Design/Math/ChartGaps.hpp"
#include "OrvaneCore/Time/Date.hpp"

namespace orvane::design {

// A closed range, lower bound below the upper one.
struct ClosedRange {
    double lower = 0;
    double upper = 1;

    double length() const { return upper - lower; }
    friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
};

// Over every value (and every minimum and maximum when `withBand`): from the smaller of the
// lowest and 0 to 8 % above the highest, or lower + 1 when nothing lies above the lower bound;
// 0 to 1.08 with no values. Values that are not finite are skipped. When every value is
// negative the headroom is taken toward zero, so the range stays valid.
ClosedRange autoDomain(std::span<const SeriesPoints> series, bool withBand);

// In seconds since 1970: from the earliest to the latest sample time; 30 seconds either side of
// a single instant; the minute before `now` when there are no samples.
ClosedRange dataXDomain(std::span<const SeriesPoints> series, Date now);

// Maps a domain linearly onto a pixel range (which may run backwards, as a value axis does).
struct LinearScale {
    ClosedRange domain;
    double from = 0;
    double to = 1;

    double map(double value) const {
        return from + (value - domain.lower) / domain.length() * (to - from);
    }
    double invert(double position) const {
        return domain.lower + (position - from) / (to - from) * domain.length();
    }
};

} // namespace orvane::design
