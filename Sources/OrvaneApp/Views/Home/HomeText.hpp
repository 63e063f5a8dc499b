#pragma once
// The Home screen's texts: the notices about the application itself, the scan's progress
// panel, the "Needs attention" card and the "Recently" card.

#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "OrvaneStorage/Model/ScanProgress.hpp"

#include <cstdint>
#include <string>

namespace orvane {

namespace HomeText {

inline constexpr const char* startupErrorTitle = "Measurements are not being saved";
inline constexpr const char* recoveredTitle = "Process limits from the last session were lifted";
inline constexpr const char* trayMissingTitle = "This desktop has no system tray";
inline constexpr const char* trayMissingMessage =
    "Kestrin cannot show its tray item on this desktop, which has no area for status icons, so "
    "closing this window quits Kestrin.";
inline constexpr const char* scanningTitle = "Scanning your computer";
inline constexpr const char* attentionTitle = "Needs attention";
inline constexpr const char* nothingNeedsYou = "Nothing needs you";
inline constexpr const char* nothingNeedsYouMessage =
    "Kestrin keeps an eye on the processor, memory, heat, the disk and the battery, and says so "
    "here when something is off.";
inline constexpr const char* dismiss = "Dismiss";
inline constexpr const char* recentlyTitle = "Recently";
inline constexpr const char* allChanges = "All changes";
inline constexpr const char* nothingChanged =
    "Nothing changed yet. What you delete, archive or compress shows up here, and can be put "
    "back from the Quarantine.";

} // namespace HomeText

// "Kestrin did not shut down cleanly; 2 process limits were put back to normal at launch."
std::string recoveredPoliciesMessage(std::int64_t count);

// The scan panel's detail ("12,345 items read so far. …", grouped as the locale groups) and
// its figure (the bytes found, a negative count written as 0).
std::string scanProgressDetail(const ScanProgress& progress);
std::string scanProgressFigure(const ScanProgress& progress);

// An alert's time of day in the locale's short form ("9:25 AM"); "—" for a date that is no
// number.
std::string alertTime(Date createdAt);

// One line of the "Recently" card: the sentence and, when a size is known, ", " before it in
// bold.
struct RecentLineText {
    std::string day;
    std::string text;
    // ", " when `bold` follows, else empty.
    std::string separator;
    std::string bold;

    friend bool operator==(const RecentLineText&, const RecentLineText&) = default;
};
RecentLineText recentLineText(const ChangeText::DayLine& line,
                              const ChangeText::Calendar& calendar);

} // namespace orvane
