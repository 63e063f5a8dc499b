#pragma once
// When a full scan (the home folder or a whole volume) last began and last finished, kept in
// the index's meta table. The roots of a scan are recorded as each is done, so a scan killed
// part-way leaves some roots with a fresh time: only the completion mark says that every root
// was walked, and a start after the last completion says a scan was interrupted (or runs now).

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Model/ScanKind.hpp"

#include <optional>

namespace orvane {

class StorageIndex;

namespace FullScanMark {

struct State {
    std::optional<Date> started;
    std::optional<Date> completed;

    // Begun and not finished since.
    bool unfinished() const { return started && (!completed || *completed < *started); }

    friend bool operator==(const State&, const State&) = default;
};

// Whether a scan of `kind` walks everything the full scan does.
bool isFull(ScanKind kind);

// Notes a full scan's start, and its completion. Throw what the index's writes throw.
void begin(StorageIndex& index, Date at);
void complete(StorageIndex& index, Date at);

// Both marks; a missing or unreadable one is absent. Never fails.
State read(const StorageIndex& index);

} // namespace FullScanMark

} // namespace orvane
