#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <optional>
#include <set>

namespace orvane {

// The progress of one purge of the user quarantine. Invariants: `done` never exceeds the
// items the executor has reported on, and every id in `gone` is counted in `done`.
struct PurgeProgress {
    // Fixed when the purge starts.
    std::int64_t total = 0;
    std::int64_t totalBytes = 0;

    std::int64_t done = 0;
    std::int64_t doneBytes = 0;
    // Absent between items.
    std::optional<std::int64_t> current;
    std::int64_t currentBytes = 0;
    // When the current item started; the purge's start until the first item starts.
    Date currentSince;
    std::set<std::int64_t> gone;

    // A purge of `total` items holding `totalBytes`, starting `now`.
    static PurgeProgress starting(std::int64_t total, std::int64_t totalBytes, Date now) {
        PurgeProgress progress;
        progress.total = total;
        progress.totalBytes = totalBytes;
        progress.currentSince = now;
        return progress;
    }

    friend bool operator==(const PurgeProgress&, const PurgeProgress&) = default;
};

} // namespace orvane
