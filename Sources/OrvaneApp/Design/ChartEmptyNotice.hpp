#pragma once
// What a time-series chart shows when no series has a sample.

class QWidget;

namespace orvane::design {

inline constexpr const char* chartEmptyTitle = "No history yet";
inline constexpr const char* chartEmptyMessage =
    "Kestrin records this metric while it is running. Samples appear here after the first "
    "minute.";

// The empty notice, a child of `parent`.
QWidget* makeChartEmptyNotice(QWidget* parent);

} // namespace orvane::design
