#pragma once

#include <cstdint>

namespace orvane {

// How much a native cleanup command would free, and what the figure stands for.
struct ToolReclaim {
    enum class Kind {
        // What the command itself would free.
        frees,
        // The tool's whole cache folder, which the command empties.
        cache,
        // The tool's whole package store, of which the command removes only the
        // unreferenced part: an upper bound.
        store,
    };

    std::int64_t bytes = 0;
    Kind kind = Kind::frees;

    friend bool operator==(const ToolReclaim&, const ToolReclaim&) = default;
};

} // namespace orvane
