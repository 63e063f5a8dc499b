/*
 * Folds the second purge result into the first, appending its ids and failures so that request
 * order holds across both.
 */
#include "OrvaneStorage/Quarantine/PurgeResult.hpp"

namespace orvane {

PurgeResult combined(PurgeResult first, const PurgeResult& second) {
    first.purged.insert(first.purged.end(), second.purged.begin(), second.purged.end());
    first.failed.insert(first.failed.end(), second.failed.begin(), second.failed.end());
    if (first.recovered && second.recovered) {
        first.recovered =
            RecoveredSpace::measure(first.recovered->freeBefore, second.recovered->freeAfter,
                                    first.recovered->expected + second.recovered->expected);
    } else if (second.recovered) {
        // Only the second was measured, so its figures stand alone; the opposite case needs no
        // step.
        first.recovered = second.recovered;
    }
    return first;
}

} // namespace orvane
