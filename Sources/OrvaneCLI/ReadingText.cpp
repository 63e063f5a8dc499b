/*
 * Turns one reading into text; a value that is present wins, and the status is consulted only
 * without one.
 */
#include "OrvaneCLI/ReadingText.hpp"

#include <fmt/format.h>

namespace orvane::cli {

std::string r(const Reading& reading) {
    if (reading.value) {
        return fmt::format("{:.1f} {} [{}]", *reading.value, reading.unit,
                           rawValue(reading.provenance));
    }
    return "n/a (" + reading.status.reason().value_or("?") + ")";
}

} // namespace orvane::cli
