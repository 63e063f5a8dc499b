#pragma once

#include <cstdint>

namespace orvane {

// Numbers overlapping refreshes of one kind, so that a result is applied only when no later
// refresh began after it: an older result arriving last changes nothing. GUI thread only.
class RefreshGeneration {
public:
    using Ticket = std::uint64_t;

    // Starts a refresh; every earlier ticket stops being current.
    Ticket begin() { return ++current_; }
    bool isCurrent(Ticket ticket) const { return ticket == current_; }

private:
    Ticket current_ = 0;
};

} // namespace orvane
