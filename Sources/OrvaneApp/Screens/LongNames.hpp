#pragma once
// Names as long as users give them, for the renders that check nothing is pushed off the
// window: a file name of 170 characters and a folder path deep enough to need shortening.

#include <string_view>

namespace orvane::screens {

inline constexpr std::string_view longFileName =
    "Recording of the quarterly planning meeting with the design and engineering teams about "
    "the new storage layout, the migration plan and the release schedule (finalcut).mp4";

inline constexpr std::string_view longFolderPath =
    "Documents/Clients and partners/Northwind Trading Company/2026 engagement/Workshops "
    "and recordings";

} // namespace orvane::screens
