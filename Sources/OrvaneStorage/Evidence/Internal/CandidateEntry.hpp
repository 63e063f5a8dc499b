#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Evidence/CandidateKind.hpp"
#include "OrvaneStorage/Evidence/ModelCandidateList.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"

#include <optional>
#include <string>

namespace orvane {

// What the collection keeps per item path.
struct ModelCandidateList::Entry {
    IndexedItem item;
    // Where the item was found; the first signal.
    std::optional<std::string> location = std::nullopt;
    CandidateKind kind = CandidateKind::junk;
    // Dropped below this many allocated bytes.
    std::int64_t minSize = 0;
    // Replaces the proposal's title.
    std::optional<std::string> title = std::nullopt;
    // Absent: no load history known; present but empty: listed, never loaded.
    std::optional<std::optional<Date>> lastLoaded = std::nullopt;
};

} // namespace orvane
