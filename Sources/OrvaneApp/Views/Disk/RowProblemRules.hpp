#pragma once
// The trailing part of a row's problem line: nothing, "Quitting…" while the applications that
// kept the item from being archived are asked to quit, or the button that asks (or, after a
// failed attempt, forces) them to quit and archives the item again.

#include "OrvaneApp/Model/Jobs/ArchiveState.hpp"

#include <optional>
#include <string>

namespace orvane {

struct RowQuitPart {
    enum class Kind { nothing, quitting, quit };
    Kind kind = Kind::nothing;
    // Quit only.
    std::string title;
    std::string tooltip;
    bool force = false;

    friend bool operator==(const RowQuitPart&, const RowQuitPart&) = default;
};

namespace RowProblemText {
inline constexpr const char* quitting = "Quitting…";
} // namespace RowProblemText

// Protected holders are never offered.
RowQuitPart rowQuitPart(const std::string& path, const std::string& name,
                        const ArchiveState& archive);

} // namespace orvane
