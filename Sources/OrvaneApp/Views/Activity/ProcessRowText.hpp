#pragma once
// The texts and measures of one row of the process table: whose the process is, its figures
// in the table's columns, its badges and the entries of its actions menu.

#include "OrvaneMetrics/Policies/PolicyKind.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// "Part of the system" (root's processes and those of the system's own service units),
// "Background service" (another system account's), "Another user's", the application the
// process serves, or nothing for the user's own stand-alone programs wherever they lie.
std::optional<std::string> processSubtitle(const ProcessSample& process);

// Whether a system service runs the process: it lies in one of the system's service units, or
// a system account (below the first person's user id) other than the user's runs it. The
// program's folder says nothing: /usr holds the user's browser and editor too.
bool runBySystemService(const ProcessSample& process);

// "—", "5.3%" below 10 (one decimal chosen from the raw value), "45%" from 10 up.
std::string processCPUText(const std::optional<double>& cpuPercent);

// The load bar under the CPU figure: its filled length (of 60) and whether a whole core is busy.
struct ProcessLoadBar {
    double width = 0;
    bool warns = false;
    friend bool operator==(const ProcessLoadBar&, const ProcessLoadBar&) = default;
};
inline constexpr double processLoadBarLength = 60;
// None below 1 % or without a reading; the length follows all `cores`, the colour one core.
std::optional<ProcessLoadBar> processLoadBar(const std::optional<double>& cpuPercent,
                                             std::int64_t cores);

std::string processMemoryText(const ProcessSample& process);
// "1.3 W"; without a power reading the wake-ups per second, "120 /s"; or "—".
std::string processEnergyText(const ProcessSample& process);
// "—" when a direction is missing, "0" below one byte a second, else "1.2 MB/s".
std::string processDiskText(const ProcessSample& process);
// "—" without a receive rate, else the sum of both directions, "0 B/s" included.
std::string processNetworkRateText(const ProcessSample& process);

// The name cell's indent: 14 points a level, at most 8 levels; 0 means no indent item.
double processIndent(int depth);

// "slowed down" for a throttle, "low priority" for the other kinds.
std::string_view policyBadgeText(PolicyKind kind);

// The CPU-limit choices of the row menu, in per cent of one core.
inline constexpr std::array<int, 5> cpuLimitChoices{25, 50, 100, 200, 400};
// "At most 25 % (part of one core)", "At most 100 % (one core)", "At most 200 % (2 cores)".
std::string cpuLimitChoiceTitle(int percent);
// "Limit CPU of Editor".
std::string cpuLimitMenuTitle(const ProcessSample& process);
// "Actions for Editor".
std::string processActionsLabel(const ProcessSample& process);

namespace ProcessRowText {
inline constexpr const char* missing = "—";
inline constexpr const char* partOfSystem = "Part of the system";
inline constexpr const char* backgroundService = "Background service";
inline constexpr const char* anotherUsers = "Another user's";
inline constexpr const char* cpuLimitBadge = "CPU limit";
inline constexpr const char* details = "Details…";
inline constexpr const char* removeLimit = "Remove the limit";
inline constexpr const char* showInFileManager = "Show in the file manager";
inline constexpr const char* copyPath = "Copy path";
} // namespace ProcessRowText

} // namespace orvane
