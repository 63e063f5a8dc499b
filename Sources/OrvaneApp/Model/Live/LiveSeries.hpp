#pragma once

#include <cstddef>
#include <vector>

namespace orvane {

// A rolling window of the latest values of one live figure, oldest first, for the screens'
// live charts and the menu-bar image. Invariant: values().size() <= capacity().
//
// It has no equality on purpose: the model notifies on every append, also of an equal value.
class LiveSeries {
public:
    // The model's seven series hold this many values.
    static constexpr std::size_t standardCapacity = 120;

    explicit LiveSeries(std::size_t capacity = standardCapacity) : capacity_(capacity) {}

    const std::vector<double>& values() const { return values_; }
    std::size_t capacity() const { return capacity_; }

    // Appends `value`, then drops the oldest values beyond the capacity.
    void append(double value);

private:
    std::vector<double> values_;
    std::size_t capacity_;
};

} // namespace orvane
