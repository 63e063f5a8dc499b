#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Snapshots/BatterySnapshot.hpp"
#include "OrvaneMetrics/Snapshots/ThermalStateLevel.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The thresholds of the model's slow periodic pass: when a scheduled full scan may start and
// when the user is told that junk is ready for review. Pure: the model applies them.
namespace orvane::HousekeepingRules {

inline constexpr double passInterval = 60;           // seconds between passes that do work
inline constexpr double launchGuard = 180;           // seconds after launch without a scan
inline constexpr double junkNotificationGap = 86400; // seconds between junk notifications

// Whether a pass does work now: at least a minute since the last one that did.
bool passDue(Date now, Date lastHousekeeping);

// Due with no full scan yet, or when the last one is strictly older than the interval.
bool scanDue(std::optional<Date> lastFull, Date now, std::int64_t scanEveryDays);

// No battery, on external power, or a charge value strictly above 50 %.
bool powerAllowsScan(const BatterySnapshot& battery);

// Only a cool machine (nominal or fair) starts a long scan.
bool thermalAllowsScan(ThermalStateLevel state);

// The detail of the audit entry of a scheduled scan: "last full scan N days ago" (whole days,
// truncated) or "no full scan yet".
std::string scheduledScanDetail(std::optional<Date> lastFull, Date now);

// The proposals the rules are sure about: selectable on their own and not a container of
// other proposals.
struct SureJunk {
    std::int64_t total = 0; // estimated reclaimable bytes
    std::int64_t count = 0;

    friend bool operator==(const SureJunk&, const SureJunk&) = default;
};
SureJunk sureJunk(const std::vector<CleanupProposal>& proposals);

// Strictly more than a day since the last junk notification.
bool junkNotificationDue(Date now, Date junkNotifiedAt);

// The sure total reaches the user's threshold in decimal gigabytes (equal is enough); a
// threshold of 0 is off.
bool junkReachesThreshold(const SureJunk& junk, double notifyWhenJunkGB);

// "<bytes> can be freed"; a negative total shows as zero.
std::string junkNotificationTitle(const SureJunk& junk);
// "<n> item" ("items" unless n is 1) " Kestrin is sure about are ready to review. Nothing is
// removed until you confirm."
std::string junkNotificationBody(const SureJunk& junk);

} // namespace orvane::HousekeepingRules
