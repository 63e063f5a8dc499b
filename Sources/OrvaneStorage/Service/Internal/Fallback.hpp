#pragma once

#include <exception>
#include <utility>

namespace orvane {

// Runs one read of the index or the planner; a failure gives `fallback` and is dropped, since
// every answer of the storage service is a value, never an error.
template <typename Read, typename Value> Value valueOr(Read&& read, Value fallback) {
    try {
        return std::forward<Read>(read)();
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace orvane
