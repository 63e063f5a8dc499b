/*
 * Words the power summary and the log entries as plain strings, apart from any widget. Missing
 * counts are spelled out, while a missing start-up time or charge is left out.
 */
#include "OrvaneApp/Views/Health/PowerLogText.hpp"

namespace orvane {

// An absent count and a count of zero are different facts: the first gives "Not reported", the
// second "0 times".
std::string countText(const std::optional<std::int64_t>& count) {
    if (!count) {
        return "Not reported";
    }
    return std::to_string(*count) + (*count == 1 ? " time" : " times");
}

PowerSummaryColumns powerSummaryColumns(const PowerSummary& summary,
                                        const ChangeText::Calendar& calendar) {
    PowerSummaryColumns columns;
    // Without a start-up time the left column simply begins with the sleep count.
    if (summary.bootTime) {
        columns.left.push_back({"Last start-up", ChangeText::moment(*summary.bootTime, calendar)});
    }
    columns.left.push_back({"Slept since", countText(summary.sleepCountSinceBoot)});
    columns.right.push_back({"Woken by you", countText(summary.userWakeCountSinceBoot)});
    columns.right.push_back({"Woken in the background", countText(summary.darkWakeCountSinceBoot)});
    return columns;
}

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// kind. Restart leaves the switch for the final return, which gives every path a value.
std::string powerEventLabel(PowerEvent::Kind kind) {
    switch (kind) {
    case PowerEvent::Kind::sleep:
        return "Slept";
    case PowerEvent::Kind::wake:
        return "Woke";
    case PowerEvent::Kind::darkWake:
        return "Woke in background";
    case PowerEvent::Kind::boot:
        return "Started";
    case PowerEvent::Kind::shutdown:
        return "Shut down";
    case PowerEvent::Kind::restart:
        break;
    }
    return "Restarted";
}

bool isWarning(PowerEvent::Kind kind) {
    return kind == PowerEvent::Kind::shutdown || kind == PowerEvent::Kind::restart;
}

std::optional<std::string> powerEventCharge(const PowerEvent& event) {
    if (!event.chargePercent) {
        return std::nullopt;
    }
    return std::to_string(*event.chargePercent) + "%";
}

} // namespace orvane
