#pragma once

#include <string_view>

namespace orvane {

// The order of two version texts with runs of digits compared by their value ("1.10" after
// "1.9", leading zeros ignored) and every other byte as itself: negative, zero or positive.
int compareNumerically(std::string_view a, std::string_view b);

} // namespace orvane
