/*
 * Moves the new processor temperature one exponential step on from the previous one and marks its
 * note as smoothed; the rest of the snapshot passes through unchanged.
 */
#include "OrvaneMetrics/Samplers/ThermalSmoothing.hpp"

#include <cmath>

namespace orvane::ThermalSmoothing {

ThermalSnapshot smooth(ThermalSnapshot next, const ThermalSnapshot& previous, double elapsed) {
    auto& reading = next.cpuTemperature;
    const auto& before = previous.cpuTemperature;
    // The range test is negated so that a NaN interval fails it too and leaves the new reading as
    // it is.
    if (!(elapsed > 0 && elapsed < 60) || !reading.value || !before.value ||
        reading.provenance != before.provenance) {
        return next;
    }
    // After 10 s the weight is 1 − e^(−1), about 0.63, so a step from 50 to 60 °C gives about
    // 56.3.
    reading.value =
        *before.value + (1 - std::exp(-elapsed / seconds)) * (*reading.value - *before.value);
    if (reading.note) {
        // The note ends in the clause that names its source: "…; kernel sensor files".
        const std::string marker = "; ";
        const std::string replacement =
            ", smoothed over about " + std::to_string(static_cast<int>(seconds)) + " s; ";
        std::string note;
        std::size_t position = 0;
        // The search resumes in the original note, so the marker inside the inserted text is not
        // matched again.
        while (true) {
            const auto found = reading.note->find(marker, position);
            if (found == std::string::npos) {
                note.append(*reading.note, position);
                break;
            }
            note.append(*reading.note, position, found - position);
            note += replacement;
            position = found + marker.size();
        }
        reading.note = std::move(note);
    }
    return next;
}

} // namespace orvane::ThermalSmoothing
