#pragma once
// What the item detail sheet says about one indexed item: its figures as key and value rows,
// what removing it would cost, and the texts of its actions.

#include "OrvaneApp/Model/Index/BrowseRow.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

namespace ItemDetailText {
inline constexpr const char* close = "Close";
inline constexpr const char* why = "Why Kestrin classifies it this way";
inline constexpr const char* noRule =
    "No rule matches this location, so Kestrin treats it as unclassified and never offers it "
    "for cleanup.";
inline constexpr const char* reveal = "Show in the file manager";
inline constexpr const char* uncompress = "Uncompress";
inline constexpr const char* uncompressTip =
    "Writes it back at full size (needs that much free space). It opens the same either way.";
inline constexpr const char* deleteEllipsis = "Delete…";
} // namespace ItemDetailText

// "recreated automatically", …, "gone for good".
std::string regenerationText(RegenerationCost cost);
// The title the rules give the item, or its category's name.
std::string itemTitle(const Classification& classification);
// The key and value rows in order; `date` writes a date as the user's locale does.
std::vector<std::pair<std::string, std::string>>
itemDetailRows(const BrowseRow& row, const std::function<std::string(Date)>& date);

} // namespace orvane
