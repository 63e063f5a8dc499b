#pragma once

#include <cstddef>
#include <functional>

namespace orvane {

// Folds one more hash into `seed`; the order of the calls matters, as with a hasher that
// is fed field after field.
inline std::size_t hashCombine(std::size_t seed, std::size_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <typename T> std::size_t hashCombining(std::size_t seed, const T& value) {
    return hashCombine(seed, std::hash<T>{}(value));
}

} // namespace orvane
