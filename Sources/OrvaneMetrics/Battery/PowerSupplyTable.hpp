#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The battery's property table in the shape the battery sampler reads ("Voltage" in mV,
// "InstantAmperage" in signed mA, capacities in mAh, "Temperature" in hundredths of a
// degree, "ExternalConnected", "IsCharging", "FullyCharged", "BatteryInstalled", …),
// built from the kernel's power-supply class (/sys/class/power_supply) under a root
// folder. Only what the kernel publishes is set; every other key is left out.
class PowerSupplyTable {
public:
    PowerSupplyTable() = delete;

    // The table of the machine's own battery (a "Battery" supply that does not belong to a
    // device such as a mouse); absent when there is none.
    static std::optional<JSONValue> properties(const std::filesystem::path& root = "/");
    // The charge limit in percent the battery is held to by the kernel
    // ("charge_control_end_threshold"); absent when the battery has none, or there is no
    // battery.
    static std::optional<int> chargeLimitPercent(const std::filesystem::path& root = "/");
    // Whether that battery offers a control of charging that a charge service can drive: a
    // charge-control threshold ("charge_control_end_threshold") or a charge behaviour
    // ("charge_behaviour"). False without a battery.
    static bool offersChargeControl(const std::filesystem::path& root = "/");
    // What the battery delivers while it runs the computer, which is then the whole
    // computer's draw: its "power_now", or "voltage_now" × "current_now" where the gauge
    // publishes no power. Absent while it charges, is full or idles on external power.
    struct Draw {
        double watts = 0;
        // The kernel files it comes from, for the reading's note.
        std::string files;
    };
    static std::optional<Draw> dischargeDraw(const std::filesystem::path& root = "/");
    // The battery's condition in the system's words ("Normal", "Service Recommended", …)
    // from the kernel's "health"; absent when the battery has none or says "Unknown".
    static std::optional<std::string> condition(const std::filesystem::path& root = "/");
    // The kernel's health word in those words; absent for words that say nothing.
    static std::optional<std::string> conditionOf(std::string_view kernelHealth);
    // The folder of that battery in the power-supply class.
    static std::optional<std::filesystem::path>
    batteryFolder(const std::filesystem::path& root = "/");
};

} // namespace orvane
