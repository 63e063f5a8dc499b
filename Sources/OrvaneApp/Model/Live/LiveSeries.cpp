/*
 * Keeps the window at its capacity: with 120 values held, the 121st pushes out the oldest.
 */
#include "OrvaneApp/Model/Live/LiveSeries.hpp"

#include <iterator>

namespace orvane {

void LiveSeries::append(double value) {
    values_.push_back(value);
    if (values_.size() > capacity_) {
        values_.erase(values_.begin(),
                      values_.begin() + static_cast<std::ptrdiff_t>(values_.size() - capacity_));
    }
}

} // namespace orvane
