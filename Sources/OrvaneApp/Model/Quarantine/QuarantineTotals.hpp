#pragma once

#include <cstdint>

namespace orvane {

// What the user and the system quarantine hold together, and the part of it found in the
// quarantine folder without a journal row.
struct QuarantineTotals {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::int64_t foundCount = 0;
    std::int64_t foundBytes = 0;

    friend bool operator==(const QuarantineTotals&, const QuarantineTotals&) = default;
};

} // namespace orvane
