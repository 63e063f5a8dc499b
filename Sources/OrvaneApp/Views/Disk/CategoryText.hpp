#pragma once
// The one display name of each storage category, used wherever a category is named to the
// user (the Disk screen's legend, rows and sheets, the Clean up screen's tabs and lists).

#include "OrvaneCore/Records/DataCategory.hpp"

#include <string_view>

namespace orvane {

// The category's title ("Caches", "Unclassified", …); every category has its own.
std::string_view title(DataCategory category);

} // namespace orvane
