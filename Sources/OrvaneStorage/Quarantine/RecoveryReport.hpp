#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// What crash recovery settled at a start.
struct RecoveryReport {
    // Planned rows whose move had completed, now committed.
    int completed = 0;
    // Planned rows whose move had not happened, now rolled back.
    int rolledBack = 0;
    // Restoring rows settled, to committed or restored.
    int restoreResolved = 0;
    // Purging rows whose stored entry still exists; they stay purging.
    int purgeIncomplete = 0;
    // Rows left as they were because their evidence could not be read (any failure but
    // "no such entry"); tried again at the next start. One line each.
    std::vector<std::string> unresolved = {};
    // Entries of the quarantine folder that no journal row accounts for, and leftovers of an
    // interrupted permanent deletion; nothing is done to them.
    std::vector<std::string> unaccounted = {};
    // Sentences for the items that interrupted archive runs had set aside and that came back
    // under another name, since theirs had been taken meanwhile.
    std::vector<std::string> archivesKept = {};

    bool isClean() const { return completed + rolledBack + restoreResolved + purgeIncomplete == 0; }

    // The four counts alone.
    friend bool operator==(const RecoveryReport& a, const RecoveryReport& b) {
        return a.completed == b.completed && a.rolledBack == b.rolledBack &&
               a.restoreResolved == b.restoreResolved && a.purgeIncomplete == b.purgeIncomplete;
    }
};

} // namespace orvane
