#pragma once
// The start-ups and sleep card's texts: the summary since the last start-up, the labels of the
// power log's entries and the entries a search keeps, newest first.

#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "OrvaneApp/Views/Health/HealthText.hpp"
#include "OrvaneMetrics/Health/PowerEvent.hpp"
#include "OrvaneMetrics/Health/PowerSummary.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

namespace PowerLogText {

inline constexpr const char* title = "Start-ups and sleep";
inline constexpr const char* show = "Show the power log";
inline constexpr const char* showHint = "Every sleep, wake and restart with its reason. The log "
                                        "can be large, so it is read only when you ask.";
inline constexpr const char* reading = "Reading the power log. On a computer that has run long "
                                       "this takes up to half a minute…";
inline constexpr const char* empty = "The power log has no sleep, wake or restart entries.";
inline constexpr const char* searchPrompt = "Search the power log";
inline constexpr const char* backgroundWakeHelp =
    "The computer woke briefly without turning the screen on (network or a scheduled task).";
inline constexpr int pageSize = 100;

} // namespace PowerLogText

// "Not reported", "0 times", "1 time", "2 times".
std::string countText(const std::optional<std::int64_t>& count);

// The summary's two columns of rows.
struct PowerSummaryColumns {
    std::vector<HealthRow> left;
    std::vector<HealthRow> right;

    friend bool operator==(const PowerSummaryColumns&, const PowerSummaryColumns&) = default;
};
PowerSummaryColumns powerSummaryColumns(const PowerSummary& summary,
                                        const ChangeText::Calendar& calendar);

// "Slept", "Woke", "Woke in background", "Started", "Shut down", "Restarted".
std::string powerEventLabel(PowerEvent::Kind kind);
// Shut-downs and restarts are set in the warning colour.
bool isWarning(PowerEvent::Kind kind);
// "80%" for an entry that recorded the charge.
std::optional<std::string> powerEventCharge(const PowerEvent& event);

} // namespace orvane
