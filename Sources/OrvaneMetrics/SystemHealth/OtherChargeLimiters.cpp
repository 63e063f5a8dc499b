/*
 * Finds programs other than Kestrin's service that limit battery charging. find opens one bus
 * connection, lends it to the TLP and UPower checks, and reads KDE's settings from the home
 * folders. Each check returns either nothing or a limiter with a name, a limit where one is known,
 * and the evidence behind it. The kernel's own threshold is consulted last, and only if the other
 * checks found nothing and the caller supplied a record file. File paths are kept without the root
 * and joined to it just before reading, so the evidence shows them as the system itself would.
 */
#include "OrvaneMetrics/SystemHealth/OtherChargeLimiters.hpp"

#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"
#include "OrvaneMetrics/SystemHealth/ChargeLimitDetector.hpp"
#include "Platform/ShellWord.hpp"
#include "Platform/SystemBus.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/Trim.hpp"
#include "Platform/WholeNumber.hpp"

#include <map>
#include <memory>
#include <sys/stat.h>

namespace orvane {
namespace {

constexpr std::size_t configurationLimit = 256 * 1024;

// Turns "/" into an empty text so that joining gives "/etc/tlp.conf" and not "//etc/tlp.conf".
// systemBusUnder also takes the empty result as the sign of the real system.
std::string prefix(const std::string& root) {
    return root == "/" ? std::string() : root;
}

using platform::SystemFiles::entryExists;

// A value of TLP's settings, which the shell sources.
std::string unquoted(std::string_view value) {
    return platform::unquoted(platform::trimmed(value, " \t\r"));
}

// A threshold as TLP reads it: a whole percentage.
std::optional<int> percentage(const std::string& value) {
    const auto number = platform::wholeNumber<int>(value);
    // Both ends count: "0" and "100" are accepted, while "101" gives no value.
    return number && *number >= 0 && *number <= 100 ? number : std::nullopt;
}

// A threshold with the file that set it last, which is named in the evidence.
struct Setting {
    std::string file;
    int value = 0;
};

// The system bus of the system under `root`: for a root other than the real one, the bus
// socket below it (absent unless a test put a bus there).
std::unique_ptr<platform::SystemBus> systemBusUnder(const std::string& root) {
    const auto base = prefix(root);
    if (base.empty()) {
        return platform::SystemBus::connect();
    }
    const auto socket = base + "/run/dbus/system_bus_socket";
    // A null result is normal here: tlpServiceEvidence and upower both accept a missing bus.
    return entryExists(socket) ? platform::SystemBus::connect("unix:path=" + socket) : nullptr;
}

// Whether systemd runs TLP's service, or will at the next start; where systemd does not
// answer, whether the service's enablement link is there.
std::optional<std::string> tlpServiceEvidence(const std::string& base, platform::SystemBus* bus) {
    // Without a bus the state has neither field set, which leads to the link check below just as
    // an unanswered question does.
    const auto state = bus ? bus->unitState("tlp.service") : platform::SystemBus::UnitState{};
    if (state.activeState == "active") {
        return "systemd: tlp.service is active";
    }
    if (state.fileState == "enabled") {
        return "systemd: tlp.service is enabled";
    }
    // systemd answered with some other state, such as "inactive" or "disabled". That answer
    // outranks the link on disk, so the link is not looked at.
    if (state.fileState || state.activeState) {
        return std::nullopt;
    }
    if (entryExists(base + "/etc/systemd/system/multi-user.target.wants/tlp.service")) {
        return "tlp.service is enabled";
    }
    return std::nullopt;
}

} // namespace

// Three conditions must hold together: a threshold, an installed program and a service in use. The
// settings are read first, so the bus is asked only when both a threshold and the program were
// found.
std::optional<ExternalChargeLimiter> OtherChargeLimiters::tlp(const std::string& root,
                                                              platform::SystemBus* bus) {
    const auto base = prefix(root);
    std::vector<std::string> files;
    for (const auto& name : platform::SystemFiles::entries(base + "/etc/tlp.d")) {
        if (name.ends_with(".conf")) {
            files.push_back("/etc/tlp.d/" + name);
        }
    }
    files.push_back("/etc/tlp.conf");

    std::map<std::string, Setting> thresholds; // by key, in key order
    for (const auto& file : files) {
        const auto text = platform::SystemFiles::read(
            base + file, platform::SystemFiles::placedFile(configurationLimit));
        if (!text) {
            continue;
        }
        for (const auto line : platform::SystemFiles::lines(*text)) {
            const auto trimmed = platform::trimmed(line, " \t\r");
            const auto equals = trimmed.find('=');
            // The empty test must come before front(), which is undefined on an empty view.
            if (trimmed.empty() || trimmed.front() == '#' || equals == std::string_view::npos) {
                continue;
            }
            const std::string key(platform::trimmed(trimmed.substr(0, equals), " \t"));
            if (!key.starts_with("START_CHARGE_THRESH_") &&
                !key.starts_with("STOP_CHARGE_THRESH_")) {
                continue;
            }
            if (const auto value = percentage(unquoted(trimmed.substr(equals + 1)))) {
                // Later files overwrite earlier ones: if "/etc/tlp.d/10.conf" sets
                // STOP_CHARGE_THRESH_BAT0 to 80 and "/etc/tlp.conf" sets it to 90, the map keeps
                // 90 and names "/etc/tlp.conf".
                thresholds[key] = Setting{file, *value};
            } else {
                // An invalid later value also cancels the earlier one: 80 followed by 101 leaves
                // no threshold for that key.
                thresholds.erase(key);
            }
        }
    }
    if (thresholds.empty()) {
        return std::nullopt;
    }
    const auto program =
        ChargeLimitDetector::firstExisting({"/usr/sbin/tlp", "/usr/bin/tlp", "/sbin/tlp"}, base);
    const auto service = program ? tlpServiceEvidence(base, bus) : std::nullopt;
    if (!service) {
        return std::nullopt;
    }

    ExternalChargeLimiter limiter{tlpName, std::nullopt, {}};
    // The map's order puts START_ keys before STOP_ keys and BAT0 before BAT1, so the first STOP_
    // key met supplies the limit. With only START_ keys the limit stays absent, but the limiter is
    // still reported.
    for (const auto& [key, setting] : thresholds) {
        limiter.evidence.push_back(setting.file + ": " + key + "=" + std::to_string(setting.value));
        if (!limiter.limitPercent && key.starts_with("STOP_")) {
            limiter.limitPercent = setting.value;
        }
    }
    limiter.evidence.push_back(*program);
    limiter.evidence.push_back(*service);
    return limiter;
}

// Reports the first battery with an enabled threshold; further batteries are not added.
std::optional<ExternalChargeLimiter> OtherChargeLimiters::upower(platform::SystemBus* bus) {
    if (bus == nullptr) {
        return std::nullopt;
    }
    for (const auto& battery : bus->chargeThresholds()) {
        if (battery.enabled) {
            return ExternalChargeLimiter{upowerName,
                                         static_cast<std::int64_t>(battery.end),
                                         {"UPower: " + battery.device + " ChargeThresholdEnabled",
                                          "ChargeStartThreshold=" + std::to_string(battery.start),
                                          "ChargeEndThreshold=" + std::to_string(battery.end)}};
        }
    }
    return std::nullopt;
}

std::optional<ExternalChargeLimiter>
OtherChargeLimiters::desktop(const std::string& root, const std::vector<std::string>& homes) {
    const auto base = prefix(root);
    // The first home with a limit below 100 ends the search, so the order of homes decides which
    // one is reported.
    for (const auto& home : homes) {
        const auto file = home + "/.config/powerdevilrc";
        const auto text = platform::SystemFiles::read(
            base + file, platform::SystemFiles::placedFile(configurationLimit));
        if (!text) {
            continue;
        }
        bool inGroup = false;
        std::optional<int> stop;
        for (const auto line : platform::SystemFiles::lines(*text)) {
            const auto trimmed = platform::trimmed(line, " \t\r");
            if (trimmed.starts_with("[")) {
                // Each header line switches the group on or off, so the same key under another
                // group is ignored.
                inGroup = trimmed == "[BatteryManagement]";
                continue;
            }
            const auto equals = trimmed.find('=');
            if (inGroup && equals != std::string_view::npos &&
                platform::trimmed(trimmed.substr(0, equals), " \t") ==
                    "BatteryChargeStopThreshold") {
                // The last such line in the group wins, and an invalid value there clears an
                // earlier valid one.
                stop = percentage(unquoted(trimmed.substr(equals + 1)));
            }
        }
        if (stop && *stop < 100) {
            return ExternalChargeLimiter{
                desktopName,
                *stop,
                {file + ": BatteryChargeStopThreshold=" + std::to_string(*stop)}};
        }
    }
    return std::nullopt;
}

std::optional<ExternalChargeLimiter>
OtherChargeLimiters::kernelThreshold(const std::string& root, const std::string& record) {
    const auto base = prefix(root);
    const auto folder = PowerSupplyTable::batteryFolder(base.empty() ? "/" : base);
    if (!folder) {
        return std::nullopt;
    }
    const auto threshold = [&](const char* name) {
        return platform::SystemFiles::signedNumber((*folder / name).string());
    };
    const auto end = threshold("charge_control_end_threshold");
    const auto start = threshold("charge_control_start_threshold");
    const auto written = platform::SystemFiles::signedNumber(record);
    // With a record of 80, an end threshold of 80 is Kestrin's own and 60 is another program's.
    // Without a record, any value from 1 to 99 counts as another's; 0 and 100 are not treated as
    // limits.
    const bool endIsOthers = end && *end >= 1 && *end < 100 && end != written;
    // With its limit off Kestrin leaves the start threshold at 0.
    const bool startIsOthers = !written && start && *start > 0 && *start < 100;
    // A start threshold alone is enough when there is no record: start 75 with end 100 is
    // reported, without a limit.
    if (!endIsOthers && !startIsOthers) {
        return std::nullopt;
    }
    // Cuts the root off the front, which counts on the folder's path beginning with base.
    const auto shown = folder->string().substr(base.size());
    ExternalChargeLimiter limiter{kernelThresholdName, std::nullopt, {}};
    if (endIsOthers) {
        limiter.limitPercent = *end;
        limiter.evidence.push_back(shown +
                                   "/charge_control_end_threshold = " + std::to_string(*end));
    }
    if (start && *start > 0) {
        limiter.evidence.push_back(shown +
                                   "/charge_control_start_threshold = " + std::to_string(*start));
    }
    limiter.evidence.push_back(written ? "Kestrin's charge service set " + std::to_string(*written)
                                       : "Kestrin's charge service set none");
    return limiter;
}

// The paths leave out the root because desktop puts it in front itself.
std::vector<std::string> OtherChargeLimiters::userHomes(const std::string& root) {
    std::vector<std::string> homes{"/root"};
    for (const auto& name : platform::SystemFiles::entries(prefix(root) + "/home")) {
        homes.push_back("/home/" + name);
    }
    return homes;
}

std::vector<ExternalChargeLimiter> OtherChargeLimiters::find(const Sources& sources) {
    const auto& root = sources.root;
    const auto bus = systemBusUnder(root);
    std::vector<ExternalChargeLimiter> found;
    // The braces run all three checks, left to right, before the loop starts, and that order is
    // the order of the result. The loop variable is a copy because the elements of an initializer
    // list are const and cannot be moved from.
    for (auto limiter : {tlp(root, bus.get()), upower(bus.get()),
                         desktop(root, sources.homes.empty() ? userHomes(root) : sources.homes)}) {
        if (limiter) {
            found.push_back(std::move(*limiter));
        }
    }
    if (found.empty() && sources.kestrinThresholdRecord) {
        if (auto limiter = kernelThreshold(root, *sources.kestrinThresholdRecord)) {
            found.push_back(std::move(*limiter));
        }
    }
    return found;
}

} // namespace orvane
