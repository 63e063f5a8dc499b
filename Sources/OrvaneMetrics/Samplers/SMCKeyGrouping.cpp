/*
 * Sorts controller keys into sensor groups with a single switch and no state, giving `other` for a
 * key it does not place.
 */
#include "OrvaneMetrics/Samplers/SMCKeyGrouping.hpp"

namespace orvane::SMCKeyGrouping {

SensorGroup group(std::string_view key, bool appleSilicon) {
    if (key.size() != 4 || key[0] != 'T') {
        return SensorGroup::other;
    }
    // Case matters: "Tp01" is cpu on Apple silicon and other elsewhere, while "TC0P" is the
    // reverse. Battery and ssd keys ignore the flag.
    switch (key[1]) {
    case 'B':
        return SensorGroup::battery;
    case 'H':
        return SensorGroup::ssd;
    case 'p':
    case 'e':
    case 'f':
        return appleSilicon ? SensorGroup::cpu : SensorGroup::other;
    case 'g':
        return appleSilicon ? SensorGroup::gpu : SensorGroup::other;
    case 'C':
        return appleSilicon ? SensorGroup::other : SensorGroup::cpu;
    case 'G':
        return appleSilicon ? SensorGroup::other : SensorGroup::gpu;
    default:
        return SensorGroup::other;
    }
}

} // namespace orvane::SMCKeyGrouping
