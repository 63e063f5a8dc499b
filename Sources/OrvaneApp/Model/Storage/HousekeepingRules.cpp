/*
 * Decides from plain values when a scheduled scan may run and when junk is worth a notification,
 * and words the audit detail and the notification. Nothing here keeps state or reads a clock: the
 * caller passes in the current time and the last one. The proposals are first folded into a total
 * and a count, which the threshold check and the notification texts then take.
 */
#include "OrvaneApp/Model/Storage/HousekeepingRules.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::HousekeepingRules {
namespace {

constexpr double secondsPerDay = 86400;

} // namespace

bool passDue(Date now, Date lastHousekeeping) {
    return now.secondsSince(lastHousekeeping) >= passInterval;
}

bool scanDue(std::optional<Date> lastFull, Date now, std::int64_t scanEveryDays) {
    if (!lastFull) {
        return true;
    }
    // With 7 days the gap must exceed 604,800 seconds, so a scan exactly a week old is not due
    // yet.
    return now.secondsSince(*lastFull) > static_cast<double>(scanEveryDays) * secondsPerDay;
}

bool powerAllowsScan(const BatterySnapshot& battery) {
    if (!battery.isPresent || battery.externalPowerConnected) {
        return true;
    }
    // On battery a missing charge value refuses the scan; 50 refuses as well, 51 allows it.
    return battery.chargePercent.value && *battery.chargePercent.value > 50;
}

bool thermalAllowsScan(ThermalStateLevel state) {
    return state == ThermalStateLevel::nominal || state == ThermalStateLevel::fair;
}

std::string scheduledScanDetail(std::optional<Date> lastFull, Date now) {
    if (!lastFull) {
        return "no full scan yet";
    }
    // Truncation goes toward zero: 36 hours give 1.5 and read as 1 day, and a date 12 hours ahead
    // reads as 0.
    const double days = std::trunc(now.secondsSince(*lastFull) / secondsPerDay);
    // A clock set back or a damaged root time must not overflow the conversion.
    const double bounded = std::clamp(days, -1e15, 1e15);
    return "last full scan " + std::to_string(static_cast<std::int64_t>(bounded)) + " days ago";
}

SureJunk sureJunk(const std::vector<CleanupProposal>& proposals) {
    SureJunk junk;
    for (const CleanupProposal& proposal : proposals) {
        if (!proposal.autoSelectable || proposal.containsOtherProposals) {
            continue;
        }
        // Saturating: a sum past the 64-bit range is still "more than enough".
        if (__builtin_add_overflow(junk.total, proposal.size.estimatedReclaimable, &junk.total)) {
            // The builtin has already stored the wrapped sum in the total, so the sign of the
            // added size tells which end of the range was passed.
            junk.total = proposal.size.estimatedReclaimable > 0
                             ? std::numeric_limits<std::int64_t>::max()
                             : std::numeric_limits<std::int64_t>::min();
        }
        ++junk.count;
    }
    return junk;
}

bool junkNotificationDue(Date now, Date junkNotifiedAt) {
    return now.secondsSince(junkNotifiedAt) > junkNotificationGap;
}

bool junkReachesThreshold(const SureJunk& junk, double notifyWhenJunkGB) {
    // A threshold of 5 needs 5,000,000,000 bytes. Without the first test, a threshold of 0 would
    // be met by an empty total.
    return notifyWhenJunkGB > 0 && static_cast<double>(junk.total) >= notifyWhenJunkGB * 1e9;
}

std::string junkNotificationTitle(const SureJunk& junk) {
    return Format::bytes(std::max<std::int64_t>(junk.total, 0)) + " can be freed";
}

std::string junkNotificationBody(const SureJunk& junk) {
    return std::to_string(junk.count) + " item" + (junk.count == 1 ? "" : "s") +
           " Kestrin is sure about are ready to review. Nothing is removed until you confirm.";
}

} // namespace orvane::HousekeepingRules
