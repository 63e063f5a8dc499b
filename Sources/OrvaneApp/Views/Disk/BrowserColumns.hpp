#pragma once
// The column widths the folder browser's header and rows share, so that they line up.

namespace orvane::BrowserColumns {
inline constexpr int inset = 6;
inline constexpr int onDisk = 90;
inline constexpr int fileSize = 90;
inline constexpr int files = 80;
inline constexpr int kindGap = 14;
inline constexpr int kind = 170;
inline constexpr int actions = 220;
inline constexpr int details = 28;
} // namespace orvane::BrowserColumns
