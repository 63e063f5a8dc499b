#pragma once

#include <cstdint>

namespace orvane {

// What one pass over the dirty marks did. Built empty or from all four counts, so that a
// count added later cannot be left out silently by an older brace form.
struct ReconcileResult {
    ReconcileResult() = default;
    ReconcileResult(std::int64_t directoriesRescanned, std::int64_t subtreesRescanned,
                    std::int64_t dropped, std::int64_t unreadable)
        : directoriesRescanned(directoriesRescanned), subtreesRescanned(subtreesRescanned),
          dropped(dropped), unreadable(unreadable) {}

    // Single-folder rescans done.
    std::int64_t directoriesRescanned = 0;
    // Subtrees walked or removed for recursive marks; after a full rescan, the roots walked.
    std::int64_t subtreesRescanned = 0;
    // Marks deleted because nothing indexed matches them.
    std::int64_t dropped = 0;
    // Marks kept because their folder exists but could not be opened or listed (denied,
    // out of descriptors or memory, an I/O error): its rows stay as they were, and the next
    // pass tries the mark again. Also counted: new subfolders a folder rescan could not
    // open, which have `denied` rows like those of a walk.
    std::int64_t unreadable = 0;

    friend bool operator==(const ReconcileResult&, const ReconcileResult&) = default;
};

} // namespace orvane
