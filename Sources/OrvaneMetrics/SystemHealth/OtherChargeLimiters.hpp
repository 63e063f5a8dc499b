#pragma once

#include "OrvaneMetrics/Health/ExternalChargeLimiter.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The programs of this system that hold the battery's charge threshold themselves, and so
// would fight Kestrin's charge service over "charge_control_end_threshold": TLP, and the
// desktop's own power management (KDE Plasma's charge limit). Reads configuration files
// only, under a root text put in front of every path ("" or "/" for the real file system);
// never changes anything, never throws.
class OtherChargeLimiters {
public:
    OtherChargeLimiters() = delete;

    // The names the daemon stands down for and the screens show.
    static constexpr const char* tlpName = "TLP";
    static constexpr const char* desktopName = "KDE power management";

    // TLP, when a charge threshold ("START_CHARGE_THRESH_*", "STOP_CHARGE_THRESH_*") is set
    // in "/etc/tlp.d/*.conf" or "/etc/tlp.conf" (read in that order, a later value winning),
    // the program is installed and its service is enabled; its limit is the first battery's
    // stop threshold.
    static std::optional<ExternalChargeLimiter> tlp(const std::string& root);
    // KDE's power management with a stop threshold below 100 in the "[BatteryManagement]"
    // group of "~/.config/powerdevilrc" of one of `homes` (absolute, put below the root).
    static std::optional<ExternalChargeLimiter> desktop(const std::string& root,
                                                        const std::vector<std::string>& homes);
    // The home folders of the computer's people: "/root" and every folder of "/home".
    static std::vector<std::string> userHomes(const std::string& root);
    // TLP, then the desktop's, as far as found; the homes of everyone when `homes` is empty.
    static std::vector<ExternalChargeLimiter> find(const std::string& root,
                                                   const std::vector<std::string>& homes = {});
};

} // namespace orvane
