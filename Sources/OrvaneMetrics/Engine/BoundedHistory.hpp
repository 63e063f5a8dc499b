#pragma once

#include "OrvaneMetrics/Alerts/TimedValue.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::BoundedHistory {

// Appends `point` and drops the oldest points until at most `limit` remain.
inline void push(std::vector<TimedValue>& history, TimedValue point, std::int64_t limit) {
    history.push_back(point);
    const auto keep = static_cast<std::size_t>(limit < 0 ? 0 : limit);
    if (history.size() > keep) {
        history.erase(history.begin(),
                      history.begin() + static_cast<std::ptrdiff_t>(history.size() - keep));
    }
}

} // namespace orvane::BoundedHistory
