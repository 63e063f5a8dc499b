#pragma once

#include <cstdint>

namespace orvane {

// What the user and the system quarantine hold together.
struct QuarantineTotals {
    std::int64_t count = 0;
    std::int64_t bytes = 0;

    friend bool operator==(const QuarantineTotals&, const QuarantineTotals&) = default;
};

} // namespace orvane
