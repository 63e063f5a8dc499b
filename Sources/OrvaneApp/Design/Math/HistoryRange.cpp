/*
 * Answers questions about a range from one table, so that its raw text, label and length stay
 * together.
 */
#include "OrvaneApp/Design/Math/HistoryRange.hpp"

namespace orvane::design {
namespace {

struct RangeRow {
    HistoryRange range;
    std::string_view raw;
    std::string_view label;
    double seconds;
};

// The rows stand in the order of the enumerators, because row() uses the enumerator's value as the
// index: week is 2 and finds 604800 seconds. A range added or moved in the enum needs the same
// change here.
constexpr std::array<RangeRow, 5> rows{{
    {HistoryRange::hour, "1 h", "Hour", 3600},
    {HistoryRange::day, "24 h", "Day", 86400},
    {HistoryRange::week, "7 d", "Week", 604800},
    {HistoryRange::month, "30 d", "Month", 2592000},
    {HistoryRange::year, "1 y", "Year", 31536000},
}};

const RangeRow& row(HistoryRange range) {
    return rows[static_cast<std::size_t>(range)];
}

} // namespace

std::string_view rawValue(HistoryRange range) {
    return row(range).raw;
}

std::optional<HistoryRange> historyRange(std::string_view raw) {
    for (const RangeRow& candidate : rows) {
        if (candidate.raw == raw) {
            return candidate.range;
        }
    }
    return std::nullopt;
}

std::string_view label(HistoryRange range) {
    return row(range).label;
}

double seconds(HistoryRange range) {
    return row(range).seconds;
}

} // namespace orvane::design
