#include "OrvaneMetrics/SystemHealth/ChargeLimitDetector.hpp"

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"
#include "OrvaneMetrics/SystemHealth/OtherChargeLimiters.hpp"
#include "Platform/SystemFiles.hpp"

#include <cmath>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace orvane {
namespace {

constexpr std::size_t battConfigurationLimit = 64 * 1024;

std::optional<std::int64_t> integralNumber(const JSONValue* value) {
    auto number = value ? value->numberValue() : std::nullopt;
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) {
        return std::nullopt;
    }
    return saturatingInt64(*number);
}

// batt's configured limit from root + "/etc/batt.json".
std::optional<std::int64_t> battLimit(const std::string& root) {
    const auto text = platform::SystemFiles::read(
        root + "/etc/batt.json", platform::SystemFiles::placedFile(battConfigurationLimit));
    if (!text) {
        return std::nullopt;
    }
    try {
        auto document = JSONValue::parse(*text);
        return document.objectValue() ? integralNumber(document["limit"]) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string decimal(double value) {
    return std::to_string(saturatingInt64(value));
}

} // namespace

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

ChargeLimitStatus ChargeLimitDetector::detect(const HardwareInfo& hardware,
                                              const std::optional<BatterySnapshot>& battery,
                                              const std::string& root, const SMCValue& smcValue,
                                              const std::vector<std::string>& homes) {
    ChargeLimitStatus status;
    if (!hardware.hasBattery) {
        status.native = {SupportLevel::unsupported, "This computer has no internal battery."};
        status.controlDetail =
            "This computer has no internal battery, so there is nothing to limit.";
        return status;
    }

    if (auto path =
            firstExisting({"/Library/LaunchDaemons/com.apphousekitchen.aldente-pro.helper.plist",
                           "/Applications/AlDente.app"},
                          root)) {
        status.externalLimiters.push_back(
            {"AlDente",
             std::nullopt,
             {*path, "its configured limit is not readable from outside the app"}});
    }
    if (auto path = firstExisting({"/Library/LaunchDaemons/cc.chlc.batt.plist",
                                   "/usr/local/bin/batt", "/opt/homebrew/bin/batt"},
                                  root)) {
        ExternalChargeLimiter batt{"batt", std::nullopt, {*path}};
        if (auto limit = battLimit(root)) {
            batt.evidence.push_back("/etc/batt.json limit = " + std::to_string(*limit));
            batt.limitPercent = *limit;
        }
        status.externalLimiters.push_back(std::move(batt));
    }
    if (auto path = firstExisting({"/Library/LaunchDaemons/com.zackelia.bclm.plist",
                                   "/usr/local/bin/bclm", "/opt/homebrew/bin/bclm"},
                                  root)) {
        ExternalChargeLimiter bclm{"bclm", std::nullopt, {*path}};
        if (smcValue) {
            auto limit = smcValue("BCLM");
            const auto n = limit && std::isfinite(*limit) ? saturatingInt64(*limit) : -1;
            if (n >= 20 && n <= 100) {
                bclm.evidence.push_back("SMC key BCLM reads " + std::to_string(n));
                bclm.limitPercent = n;
            } else if (auto chwa = smcValue("CHWA"); chwa && std::isfinite(*chwa)) {
                bclm.evidence.push_back("SMC key CHWA reads " + decimal(*chwa));
                if (*chwa >= 1) {
                    bclm.limitPercent = 80;
                }
            }
        }
        status.externalLimiters.push_back(std::move(bclm));
    }
    for (auto& limiter : OtherChargeLimiters::find(root, homes)) {
        status.externalLimiters.push_back(std::move(limiter));
    }

    // The battery's own limit is the kernel's threshold, where the battery has one.
    if (auto limit = PowerSupplyTable::chargeLimitPercent(root.empty() ? "/" : root)) {
        status.native = {SupportLevel::supported, "The battery's built-in charge limit is set to " +
                                                      std::to_string(*limit) + " %."};
    } else {
        status.native = {SupportLevel::unsupported,
                         "This battery has no built-in charge limit that the kernel can set."};
    }

    if (battery && battery->isPresent && battery->state == ChargingState::onACNotCharging &&
        battery->chargePercent.value && std::isfinite(*battery->chargePercent.value) &&
        *battery->chargePercent.value < 99) {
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
