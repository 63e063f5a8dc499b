#include "OrvaneMetrics/SystemHealth/OtherChargeLimiters.hpp"

#include "Platform/ShellWord.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/Trim.hpp"
#include "Platform/WholeNumber.hpp"

#include <map>
#include <sys/stat.h>

namespace orvane {
namespace {

constexpr std::size_t configurationLimit = 256 * 1024;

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
    return number && *number >= 0 && *number <= 100 ? number : std::nullopt;
}

struct Setting {
    std::string file;
    int value = 0;
};

} // namespace

std::optional<ExternalChargeLimiter> OtherChargeLimiters::tlp(const std::string& root) {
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
            if (trimmed.empty() || trimmed.front() == '#' || equals == std::string_view::npos) {
                continue;
            }
            const std::string key(platform::trimmed(trimmed.substr(0, equals), " \t"));
            if (!key.starts_with("START_CHARGE_THRESH_") &&
                !key.starts_with("STOP_CHARGE_THRESH_")) {
                continue;
            }
            if (const auto value = percentage(unquoted(trimmed.substr(equals + 1)))) {
                thresholds[key] = Setting{file, *value};
            } else {
                thresholds.erase(key);
            }
        }
    }
    if (thresholds.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> program;
    for (const char* candidate : {"/usr/sbin/tlp", "/usr/bin/tlp", "/sbin/tlp"}) {
        if (entryExists(base + candidate)) {
            program = candidate;
            break;
        }
    }
    const std::string service = "/etc/systemd/system/multi-user.target.wants/tlp.service";
    if (!program || !entryExists(base + service)) {
        return std::nullopt;
    }

    ExternalChargeLimiter limiter{tlpName, std::nullopt, {}};
    for (const auto& [key, setting] : thresholds) {
        limiter.evidence.push_back(setting.file + ": " + key + "=" + std::to_string(setting.value));
        if (!limiter.limitPercent && key.starts_with("STOP_")) {
            limiter.limitPercent = setting.value;
        }
    }
    limiter.evidence.push_back(*program);
    limiter.evidence.push_back("tlp.service is enabled");
    return limiter;
}

std::optional<ExternalChargeLimiter>
OtherChargeLimiters::desktop(const std::string& root, const std::vector<std::string>& homes) {
    const auto base = prefix(root);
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
                inGroup = trimmed == "[BatteryManagement]";
                continue;
            }
            const auto equals = trimmed.find('=');
            if (inGroup && equals != std::string_view::npos &&
                platform::trimmed(trimmed.substr(0, equals), " \t") ==
                    "BatteryChargeStopThreshold") {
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

std::vector<std::string> OtherChargeLimiters::userHomes(const std::string& root) {
    std::vector<std::string> homes{"/root"};
    for (const auto& name : platform::SystemFiles::entries(prefix(root) + "/home")) {
        homes.push_back("/home/" + name);
    }
    return homes;
}

std::vector<ExternalChargeLimiter>
OtherChargeLimiters::find(const std::string& root, const std::vector<std::string>& homes) {
    std::vector<ExternalChargeLimiter> found;
    if (auto limiter = tlp(root)) {
        found.push_back(std::move(*limiter));
    }
    if (auto limiter = desktop(root, homes.empty() ? userHomes(root) : homes)) {
        found.push_back(std::move(*limiter));
    }
    return found;
}

} // namespace orvane
