#pragma once

#include "OrvaneMetrics/Health/ExternalChargeLimiter.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

namespace platform {
class SystemBus;
}

// The programs of this system that hold the battery's charge thresholds themselves, and so
// would fight Kestrin's charge service over "charge_control_end_threshold": TLP, the
// desktop's own battery protection (UPower's charge threshold, which GNOME and KDE switch,
// and KDE's charge limit), and a threshold in the kernel that someone other than Kestrin's
// charge service wrote. The one detector of both the charge daemon and the screens. Reads
// files under a root text put in front of every path ("" or "/" for the real file system)
// and asks systemd and UPower on the system bus, which for a root other than the real one
// is the socket "/run/dbus/system_bus_socket" below it. Never changes anything, never throws.
namespace OtherChargeLimiters {

// The names the daemon stands down for and the screens show.
inline constexpr const char* tlpName = "TLP";
inline constexpr const char* upowerName = "Desktop battery protection";
inline constexpr const char* desktopName = "KDE power management";
inline constexpr const char* kernelThresholdName = "Another program";

struct Sources {
    std::string root;
    // Absolute home folders (put below the root) whose desktop settings count; everyone's
    // ("/root" and every folder of "/home") when empty.
    std::vector<std::string> homes;
    // The file in which Kestrin's charge service records the end threshold it wrote
    // (read as given, not below the root). When given, a threshold below 100 in the kernel that
    // is not the recorded one is another program's; when absent, the kernel's thresholds
    // are not looked at (the charge service judges its own writes).
    std::optional<std::string> kestrinThresholdRecord;
};

// TLP, when a charge threshold ("START_CHARGE_THRESH_*", "STOP_CHARGE_THRESH_*") is set
// in "/etc/tlp.d/*.conf" or "/etc/tlp.conf" (read in that order, a later value winning),
// the program is installed and systemd has its service enabled or running (asked on
// `bus`; the enablement link in "/etc/systemd/system" where systemd does not answer);
// its limit is the first battery's stop threshold.
std::optional<ExternalChargeLimiter> tlp(const std::string& root, platform::SystemBus* bus);
// UPower's charge threshold, when a battery has it enabled; its limit is the end
// threshold.
std::optional<ExternalChargeLimiter> upower(platform::SystemBus* bus);
// KDE's power management with a stop threshold below 100 in the "[BatteryManagement]"
// group of "~/.config/powerdevilrc" of one of `homes` (absolute, put below the root).
std::optional<ExternalChargeLimiter> desktop(const std::string& root,
                                             const std::vector<std::string>& homes);
// The battery's end threshold in the kernel when it is below 100 and not what Kestrin's
// charge service recorded in `record` (or a start threshold above 0 with no record).
std::optional<ExternalChargeLimiter> kernelThreshold(const std::string& root,
                                                     const std::string& record);
// The home folders of the computer's people: "/root" and every folder of "/home".
std::vector<std::string> userHomes(const std::string& root);
// TLP, UPower's, KDE's, as far as found; the kernel's threshold only when none of them
// explains it.
std::vector<ExternalChargeLimiter> find(const Sources& sources);

} // namespace OtherChargeLimiters

} // namespace orvane
