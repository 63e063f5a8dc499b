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

// The least a name keeps before columns give way.
inline constexpr int nameMinimum = 150;

// The columns shown at a width, so that a row fits the narrowest section area with a
// readable name: the file size gives way first, then the file count.
struct Shown {
    bool fileSize = true;
    bool files = true;
    friend constexpr bool operator==(const Shown&, const Shown&) = default;
};

constexpr Shown shownAt(int rowWidth) {
    const int always = 2 * inset + onDisk + kindGap + kind + actions + details + nameMinimum;
    return {rowWidth >= always + files + fileSize, rowWidth >= always + files};
}
} // namespace orvane::BrowserColumns
