/*
 * Compares the measured change in free space with the expected one and picks at most one caveat.
 * All arithmetic saturates, so extreme figures cannot wrap and flip a comparison.
 */
#include "OrvaneStorage/Model/RecoveredSpace.hpp"

#include "OrvaneCore/Text/NumericConversion.hpp"

#include <limits>

namespace orvane {

namespace {

constexpr std::int64_t largestExcess = 67'108'864; // 64 MiB

std::int64_t saturate(bool overflowed, std::int64_t value, bool towardMaximum) {
    if (!overflowed) {
        return value;
    }
    return towardMaximum ? std::numeric_limits<std::int64_t>::max()
                         : std::numeric_limits<std::int64_t>::min();
}

// The factor is positive, so the sign of `a` tells which bound was passed.
std::int64_t saturatingDouble(std::int64_t a) {
    std::int64_t result = 0;
    const bool overflowed = __builtin_mul_overflow(a, std::int64_t{2}, &result);
    return saturate(overflowed, result, a > 0);
}

} // namespace

RecoveredSpace RecoveredSpace::measure(std::int64_t freeBefore, std::int64_t freeAfter,
                                       std::int64_t expected) {
    RecoveredSpace space;
    space.freeBefore = freeBefore;
    space.freeAfter = freeAfter;
    space.expected = expected;
    space.measuredGain = saturatingSubtract(freeAfter, freeBefore);
    const std::int64_t gain = space.measuredGain;

    // Zero is handled first because the ratios below mean nothing for it.
    if (expected == 0) {
        if (gain != 0) {
            space.caveat = "No space was expected to be freed; the change comes from other "
                           "activity on the volume.";
        }
    } else if (gain < expected / 2) {
        space.caveat = "Measured gain is well below the estimate: snapshots, clones or other "
                       "writes on the volume are the likely reasons. The file system may also "
                       "release space with a delay.";
    } else if (gain > saturatingDouble(expected) &&
               saturatingSubtract(gain, expected) > largestExcess) {
        space.caveat = "Measured gain exceeds the estimate: other processes freed space at the "
                       "same time.";
    }
    return space;
}

} // namespace orvane
