#pragma once
// The rules of the Clean up screen's frame: the launch presets of its view state and the
// segments of its filter picker.

#include "OrvaneApp/Model/Cleanup/CleanupTotals.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The filter values: identifiers of the picker's segments, not their positions. Any other
// value lists everything.
namespace CleanupFilter {
inline constexpr std::int64_t recommended = 0;
inline constexpr std::int64_t everything = 1;
inline constexpr std::int64_t yourCall = 2;
} // namespace CleanupFilter

// The view state a newly shown Clean up screen starts from.
struct CleanupLaunchPresets {
    static constexpr const char* filterVariable = "KESTRIN_CLEANUP_FILTER";
    static constexpr const char* queryVariable = "KESTRIN_CLEANUP_QUERY";
    static constexpr const char* categoryVariable = "KESTRIN_CLEANUP_CATEGORY";

    std::int64_t filter = CleanupFilter::recommended;
    std::string query;
    std::optional<DataCategory> category;

    // From the three variables of `environment`: the filter as a decimal number (0 when
    // absent or unreadable, not limited to the segments' values), the query unchanged, the
    // category whose display title equals the value exactly (none otherwise).
    static CleanupLaunchPresets from(const std::map<std::string, std::string>& environment);
    // The same from the process environment.
    static CleanupLaunchPresets fromProcess();

    friend bool operator==(const CleanupLaunchPresets&, const CleanupLaunchPresets&) = default;
};

// A decimal integer: an optional "+" or "-", then one or more ASCII digits and nothing else;
// none for anything else or for a value beyond 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text);

// The first category, in declaration order, whose display title is `title` exactly.
std::optional<DataCategory> categoryTitled(std::string_view title);

// One segment of the filter picker.
struct FilterSegment {
    std::string label;
    std::int64_t value;

    friend bool operator==(const FilterSegment&, const FilterSegment&) = default;
};

// "Recommended N", then "Your call N" while a language model decides, then "Everything N".
std::vector<FilterSegment> filterSegments(const app::CleanupTotals& totals, bool deciding);

// The position of the segment that carries `filter`; none when no segment does.
std::optional<int> segmentShowing(const std::vector<FilterSegment>& segments, std::int64_t filter);

} // namespace orvane
