#pragma once
// The geometry of the disk bar (a volume's space in four parts) and of its hatched fill.

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// Widths in points, from the leading edge; a missing part is not drawn.
struct DiskBarSegments {
    double otherUsed = 0;
    std::optional<double> yourCall;
    std::optional<double> recommended;
    double free = 0;

    friend bool operator==(const DiskBarSegments&, const DiskBarSegments&) = default;
};

// The bar of a volume of `total` bytes with `free` available and the clean-up candidates, in
// `width` points. Candidate parts are at least 2 points wide; used space never goes below 0;
// free space takes what the others leave.
DiskBarSegments diskBarSegments(std::int64_t total, std::int64_t free, std::int64_t recommended,
                                std::int64_t yourCall, double width);

// The start x of each 45-degree hatch stroke over a canvas of `width` by `height`: from
// -height in steps of 4.5 while below `width`.
std::vector<double> hatchStrokeStarts(double width, double height);

inline constexpr double hatchSpacing = 4.5;

} // namespace orvane
