#pragma once

#include <string>
#include <string_view>

namespace orvane {

// `verb` followed by a wordy age with no number in it: " today or yesterday" (1 day or
// less, negative included), " this week" (2 to 7), " weeks ago" (8 to 30), " months ago"
// (31 to 180), " more than half a year ago" (181 to 365), " over a year ago".
std::string agePhrase(int days, std::string_view verb);

} // namespace orvane
