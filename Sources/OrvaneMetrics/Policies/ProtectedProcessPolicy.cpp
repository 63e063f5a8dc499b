#include "OrvaneMetrics/Policies/ProtectedProcessPolicy.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "Platform/SystemProgramFolders.hpp"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

namespace orvane {

const std::array<std::string_view, 25> ProtectedProcessPolicy::securityKeywords{
    "endpoint",      "falcon",       "crowdstrike",  "sentinel",      "jamf",
    "little snitch", "littlesnitch", "lulu",         "blockblock",    "santa",
    "defender",      "sophos",       "malwarebytes", "eset",          "bitdefender",
    "kaspersky",     "1password",    "bitwarden",    "keychain",      "vpn",
    "wireguard",     "tailscale",    "zscaler",      "globalprotect", "cisco secure",
};

// The services among the programs of /usr/bin, /bin and /usr/sbin, which these folders leave
// out, are protected by name and by their user.
const std::array<std::string_view, 7> ProtectedProcessPolicy::systemFolders =
    platform::systemProgramFolders;

const std::array<std::string_view, 7> ProtectedProcessPolicy::protectedPrefixes{
    "systemd", "kwin", "pipewire", "xdg-desktop-portal", "gnome-session", "kwalletd", "gsd-",
};

const std::set<std::string, std::less<>>& ProtectedProcessPolicy::protectedNames() {
    static const std::set<std::string, std::less<>> names{
        // init, the kernel's own thread parent, the device and journal services
        "init",
        "kthreadd",
        "udevd",
        "rsyslogd",
        "cron",
        "crond",
        "auditd",
        // the display server, compositors and shells, the display managers
        "Xorg",
        "Xwayland",
        "gnome-shell",
        "mutter",
        "plasmashell",
        "weston",
        "sway",
        "lightdm",
        "gdm",
        "gdm3",
        "gdm-session-worker",
        "gdm-wayland-session",
        "gdm-x-session",
        "sddm",
        "sddm-helper",
        "xfwm4",
        "xfce4-session",
        "cinnamon",
        "muffin",
        "marco",
        "ksmserver",
        "gnome-session-binary",
        // the panels, desktops and notification servers the session draws with
        "xfce4-panel",
        "xfdesktop",
        "xfsettingsd",
        "xfce4-notifyd",
        "mate-panel",
        "lxqt-panel",
        "kded5",
        "kded6",
        "notification-daemon",
        "dunst",
        "mako",
        "dconf-service",
        // the sound servers
        "wireplumber",
        "pulseaudio",
        "jackd",
        // the message bus and the session's services
        "dbus-daemon",
        "dbus-broker",
        "dbus-broker-launch",
        "at-spi-bus-launcher",
        "at-spi2-registryd",
        "ibus-daemon",
        // network, name and time services
        "NetworkManager",
        "wpa_supplicant",
        "iwd",
        "dhclient",
        "avahi-daemon",
        "chronyd",
        "ModemManager",
        "bluetoothd",
        // privileges, secrets and keys
        "polkitd",
        "polkit-gnome-authentication-agent-1",
        "polkit-kde-authentication-agent-1",
        "gnome-keyring-daemon",
        "gpg-agent",
        "ssh-agent",
        "sshd",
        "sshd-session",
        "sudo",
        "su",
        "login",
        "pkexec",
        // storage, power and hardware
        "udisksd",
        "upowerd",
        "thermald",
        "power-profiles-daemon",
        "accounts-daemon",
        // the indexers standing in for the other platform's search services
        "tracker-miner-fs-3",
        "localsearch-3",
        "baloo_file",
        // debuggers
        "gdb",
        "gdbserver",
        "lldb",
        "lldb-server",
        // the product's own programs
        "kestrin",
        "kestrin-app",
        "kestrin-charged",
        "kestrin-syshelper",
        "kestrin-watchdog",
    };
    return names;
}

std::optional<std::string> ProtectedProcessPolicy::nameRefusal(std::string_view name) {
    const std::string lower = lowercased(std::string(name));
    const auto listed = [&lower](const std::set<std::string, std::less<>>& names) {
        return std::any_of(names.begin(), names.end(), [&lower](const std::string& protectedName) {
            return lowercased(protectedName) == lower;
        });
    };
    const bool family =
        std::any_of(protectedPrefixes.begin(), protectedPrefixes.end(),
                    [&lower](std::string_view prefix) { return lower.starts_with(prefix); });
    if (!lower.empty() && (listed(protectedNames()) || family)) {
        return fmt::format("{} is on the protected list (system, security or audio "
                           "infrastructure).",
                           name);
    }
    for (auto keyword : securityKeywords) {
        if (lower.find(keyword) != std::string::npos) {
            return fmt::format(
                "Looks like security, credential or network-protection software (\"{}\").",
                keyword);
        }
    }
    return std::nullopt;
}

ProtectionDecision ProtectedProcessPolicy::evaluate(const ProcessSample& process,
                                                    const ProtectionContext& context,
                                                    bool forThrottling, bool allowSystemBinaries) {
    const auto pid = process.identity.pid;
    if (pid < 2) {
        return ProtectionDecision::protectedFor(fmt::format("System process (pid {}).", pid));
    }
    if (pid == context.selfPID ||
        (process.parentPID == context.selfPID && process.name.starts_with("kestrin"))) {
        return ProtectionDecision::protectedFor("Kestrin never applies policies to itself.");
    }
    if (process.uid != context.currentUID) {
        return ProtectionDecision::protectedFor(
            fmt::format("Owned by another user (uid {}); Kestrin only manages your own processes "
                        "and never elevates.",
                        process.uid));
    }
    // Running as root, the system's own processes are still someone else's.
    if (context.systemUID && process.uid == *context.systemUID) {
        return ProtectionDecision::protectedFor(
            fmt::format("Owned by the system (uid {}); Kestrin never applies policies to the "
                        "system's own processes.",
                        process.uid));
    }
    const bool family =
        std::any_of(protectedPrefixes.begin(), protectedPrefixes.end(),
                    [&](std::string_view prefix) { return process.name.starts_with(prefix); });
    if (protectedNames().contains(process.name) || family ||
        context.extraProtectedNames.contains(process.name)) {
        return ProtectionDecision::protectedFor(
            fmt::format("{} is on the protected list (system, security or audio infrastructure).",
                        process.name));
    }
    const auto searchText = lowercased(process.name + " " + process.executablePath.value_or("") +
                                       " " + process.bundleID.value_or(""));
    for (auto keyword : securityKeywords) {
        if (searchText.find(keyword) != std::string::npos) {
            return ProtectionDecision::protectedFor(fmt::format(
                "Looks like security, credential or network-protection software (\"{}\").",
                keyword));
        }
    }
    if (!process.executablePath) {
        return ProtectionDecision::protectedFor("Executable path is unknown; refusing to act on a "
                                                "process that cannot be identified.");
    }
    if (!allowSystemBinaries) {
        for (auto folder : systemFolders) {
            if (process.executablePath->starts_with(folder)) {
                return ProtectionDecision::protectedFor(
                    fmt::format("System binary under {}.", folder));
            }
        }
        // The desktop's own components are known by the slice it runs them in, whatever
        // their programs are called or wherever they are installed.
        if (process.sessionUnit) {
            return ProtectionDecision::protectedFor(
                fmt::format("Desktop system component ({}).", *process.sessionUnit));
        }
    }
    if (context.audioPIDs.contains(pid)) {
        return ProtectionDecision::protectedFor(
            "Currently playing or recording audio; changing its scheduling would cause dropouts.");
    }
    if (forThrottling && context.frontmostPID == pid) {
        return ProtectionDecision::protectedFor("This is the app you are using right now.");
    }
    return ProtectionDecision::allowed();
}

} // namespace orvane
