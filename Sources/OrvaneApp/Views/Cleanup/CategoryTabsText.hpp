#pragma once
// The words of the category tabs above the proposal list: each tab's bytes, its tooltip and
// what assistive technologies read.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

namespace CategoryTabsText {
inline constexpr const char* all = "All";
} // namespace CategoryTabsText

// The bytes a tab shows, never below 0.
std::string tabBytes(std::int64_t bytes);
// "1 item", "2 items": the tooltip.
std::string tabItems(std::int64_t count);
// "Caches, 1.2 GB, 3 items".
std::string tabAccessibleLabel(std::string_view title, std::int64_t bytes, std::int64_t count);

} // namespace orvane
