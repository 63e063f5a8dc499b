/*
 * Builds a status from three sources: the kernel's own threshold, the other limiters found, and
 * the battery's present state. The limiters are gathered before the texts, because both the
 * observation and the control advice name them. A computer without a battery returns early with
 * fixed texts and no search.
 */
#include "OrvaneMetrics/SystemHealth/ChargeLimitDetector.hpp"

#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"
#include "OrvaneMetrics/SystemHealth/OtherChargeLimiters.hpp"

#include <cmath>
#include <sys/stat.h>

namespace orvane {
namespace {

// Goes through an integer because std::to_string on a double would print six decimals, such as
// 80.000000.
std::string decimal(double value) {
    return std::to_string(saturatingInt64(value));
}

} // namespace

// Earlier paths win, so the list's order is its priority. The root is joined as plain text, which
// is why the paths need their own leading slash.
std::optional<std::string> ChargeLimitDetector::firstExisting(const std::vector<std::string>& paths,
                                                              const std::string& root) {
    for (const auto& path : paths) {
        struct stat info {};
        if (::stat((root + path).c_str(), &info) == 0) {
            return path;
        }
    }
    return std::nullopt;
}

ChargeLimitStatus
ChargeLimitDetector::detect(const HardwareInfo& hardware,
                            const std::optional<BatterySnapshot>& battery, const std::string& root,
                            const std::vector<std::string>& homes,
                            const std::optional<std::string>& kestrinThresholdRecord) {
    ChargeLimitStatus status;
    if (!hardware.hasBattery) {
        status.native = {SupportLevel::unsupported, "This computer has no internal battery."};
        status.controlDetail =
            "This computer has no internal battery, so there is nothing to limit.";
        return status;
    }

    status.externalLimiters = OtherChargeLimiters::find({root, homes, kestrinThresholdRecord});

    // The battery's own limit is the kernel's threshold, where the battery has one.
    if (auto limit = PowerSupplyTable::chargeLimitPercent(root.empty() ? "/" : root)) {
        status.native = {SupportLevel::supported, "The battery's built-in charge limit is set to " +
                                                      std::to_string(*limit) + " %."};
    } else {
        status.native = {SupportLevel::unsupported,
                         "This battery has no built-in charge limit that the kernel can set."};
    }

    // Remarked on only below 99 %, since a nearly full battery that has stopped charging needs no
    // explanation. At 80 % on external power the text says "held at 80 %"; at 99 % there is none.
    // The presence tests must come before the value is read.
    if (battery && battery->isPresent && battery->state == ChargingState::onACNotCharging &&
        battery->chargePercent.value && std::isfinite(*battery->chargePercent.value) &&
        *battery->chargePercent.value < 99) {
        // The first limiter found gets the blame when there are several.
        const std::string cause =
            status.externalLimiters.empty()
                ? "The system (its charge threshold or battery protection) is the likely cause"
                : status.externalLimiters.front().name + " is installed and is the likely cause";
        status.observation = "Charging is currently held at " +
                             decimal(*battery->chargePercent.value) +
                             " % while on external power. " + cause +
                             "; the system does not publish the reason in a documented form.";
    }

    status.controlDetail =
        "Kestrin does not control charging by itself. The system has no general interface for "
        "an arbitrary charge ceiling; the only mechanism is the battery's charge-control threshold "
        "in /sys/class/power_supply, which only some models offer and only a root service may "
        "write. Without Kestrin's charge service this is monitoring and advice only.";
    if (!status.externalLimiters.empty()) {
        // Two limiters A and B are listed as "A, B", but the limit added below is the first one's
        // only.
        std::string names;
        for (const auto& limiter : status.externalLimiters) {
            names += (names.empty() ? "" : ", ") + limiter.name;
        }
        status.controlDetail += " A third-party limiter is already installed (" + names + ")";
        if (auto limit = status.externalLimiters.front().limitPercent) {
            status.controlDetail += ", set to " + std::to_string(*limit) + " %";
        }
        status.controlDetail += "; change the limit in that tool.";
    }
    return status;
}

} // namespace orvane
