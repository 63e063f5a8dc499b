#pragma once
// How far back a history view looks. The raw value identifies a range wherever a stable string
// is needed (picker identity, reload keys); the month is 30 days and the year 365, whatever the
// calendar says.

#include <array>
#include <optional>
#include <string_view>

namespace orvane::design {

enum class HistoryRange { hour, day, week, month, year };

inline constexpr std::array<HistoryRange, 5> allHistoryRanges{
    HistoryRange::hour, HistoryRange::day, HistoryRange::week, HistoryRange::month,
    HistoryRange::year};

// "1 h", "24 h", "7 d", "30 d", "1 y"; also the range's identity.
std::string_view rawValue(HistoryRange range);
// The exact raw value (case and space included) names a range; any other text none.
std::optional<HistoryRange> historyRange(std::string_view raw);
// "Hour", "Day", "Week", "Month", "Year".
std::string_view label(HistoryRange range);
double seconds(HistoryRange range);

} // namespace orvane::design
