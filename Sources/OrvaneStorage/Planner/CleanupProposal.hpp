#pragma once

#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "OrvaneStorage/Model/SizeEstimate.hpp"

#include <optional>
#include <string>

namespace orvane {

// One reviewed cleanup candidate: an indexed item with what the rules say about it and how
// much its removal gives back. Only the fields a removal request is made from are here so far;
// the planner adds the rest in their order when it builds proposals.
struct CleanupProposal {
    // 12 lower-case hexadecimal digits, "-", the item's inode number.
    std::string id;
    // As the index holds it.
    std::string path;
    // As the item was indexed; compared with the disk before anything acts on it.
    FileIdentity identity = {};
    SizeEstimate size = {};
    // Pre-selected for cleanup.
    bool autoSelectable = false;
    // The model whose verdict was applied, when one was.
    std::optional<std::string> modelVersion = std::nullopt;

    bool decidedByModel() const { return modelVersion.has_value(); }

    friend bool operator==(const CleanupProposal&, const CleanupProposal&) = default;
};

} // namespace orvane
