#pragma once

#include <string_view>
#include <vector>

namespace orvane {

// What the controller keys should do for one pass: charging stops at the effective limit T,
// resumes only at T - 3 or below, and with discharge the adapter is off above T.
struct ChargeRule {
    enum class Charging { allow, inhibit, unchanged };

    bool adapterOn = true;
    Charging charging = Charging::allow;
    std::string_view reason;

    // The configured limit rounded down to a multiple of 5 when it is 50 to 99, else 0.
    static int effectiveLimit(int limit);
    // A readable battery lies between 0 and 100.
    static bool readable(int percent) { return percent >= 0 && percent <= 100; }

    static ChargeRule decide(int limit, int discharge, bool travelMode, int percent);

    // The built-in limit to ask for: 0 when travel mode is on, there is no limit or none is
    // offered; else the smallest offered limit (1 to 99) at least T, else the largest
    // below T, else 0.
    static int nativeLimit(int limit, bool travelMode, const std::vector<int>& offered);

    friend bool operator==(const ChargeRule&, const ChargeRule&) = default;
};

} // namespace orvane
