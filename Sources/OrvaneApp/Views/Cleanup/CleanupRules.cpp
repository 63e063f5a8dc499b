/*
 * Turns launch settings into the screen's starting state and works out the segments of the filter
 * picker. Environment values go through two parsers that report failure as an empty optional, so a
 * bad value ends in a default or in no category instead of an error. Segments carry a filter value
 * apart from their position, because their number changes with the deciding model; a search maps
 * the value back to a position.
 */
#include "OrvaneApp/Views/Cleanup/CleanupRules.hpp"

#include "OrvaneApp/Views/Cleanup/CleanupText.hpp"
#include "OrvaneApp/Views/Disk/CategoryText.hpp"

#include <charconv>
#include <cstdlib>

namespace orvane {

std::optional<std::int64_t> decimalInteger(std::string_view text) {
    // from_chars takes a "-" but not a "+", and nothing may follow the digits.
    std::string_view digits = text;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        // Without this check "+-5" would be read as -5, since from_chars accepts the minus left
        // after the plus is removed.
        if (digits.starts_with('-')) {
            return std::nullopt;
        }
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // Overflow sets the error, while "7x" parses 7 without one and leaves stop before end, so both
    // are tested.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<DataCategory> categoryTitled(std::string_view wanted) {
    for (const DataCategory category : allDataCategories) {
        if (title(category) == wanted) {
            return category;
        }
    }
    return std::nullopt;
}

CleanupLaunchPresets
CleanupLaunchPresets::from(const std::map<std::string, std::string>& environment) {
    CleanupLaunchPresets presets;
    if (const auto found = environment.find(filterVariable); found != environment.end()) {
        // A number that no segment carries, such as 7, is kept as it is.
        presets.filter = decimalInteger(found->second).value_or(CleanupFilter::recommended);
    }
    if (const auto found = environment.find(queryVariable); found != environment.end()) {
        presets.query = found->second;
    }
    if (const auto found = environment.find(categoryVariable); found != environment.end()) {
        presets.category = categoryTitled(found->second);
    }
    return presets;
}

CleanupLaunchPresets CleanupLaunchPresets::fromProcess() {
    std::map<std::string, std::string> environment;
    for (const char* name : {filterVariable, queryVariable, categoryVariable}) {
        // An unset variable stays out of the map, so its field keeps the default.
        if (const char* value = std::getenv(name)) {
            environment.emplace(name, value);
        }
    }
    return from(environment);
}

std::vector<FilterSegment> filterSegments(const app::CleanupTotals& totals, bool deciding) {
    std::vector<FilterSegment> segments{
        {CleanupText::recommended + std::to_string(totals.recommendedCount),
         CleanupFilter::recommended}};
    if (deciding) {
        segments.push_back({CleanupText::yourCall + std::to_string(totals.yourCallCount),
                            CleanupFilter::yourCall});
    }
    segments.push_back({CleanupText::everything + std::to_string(totals.everythingCount),
                        CleanupFilter::everything});
    return segments;
}

// With three segments, filter 1 is at position 2 and filter 2 at position 1; without the middle
// segment, filter 2 gives none.
std::optional<int> segmentShowing(const std::vector<FilterSegment>& segments, std::int64_t filter) {
    for (std::size_t index = 0; index < segments.size(); ++index) {
        if (segments[index].value == filter) {
            return static_cast<int>(index);
        }
    }
    return std::nullopt;
}

} // namespace orvane
