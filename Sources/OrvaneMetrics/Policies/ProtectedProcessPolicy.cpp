#include "OrvaneMetrics/Policies/ProtectedProcessPolicy.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"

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

const std::array<std::string_view, 8> ProtectedProcessPolicy::systemFolders{
    "/System/", "/usr/libexec/", "/usr/sbin/",      "/sbin/",
    "/bin/",    "/usr/bin/",     "/Library/Apple/", "/Library/Developer/PrivateFrameworks/",
};

const std::set<std::string, std::less<>>& ProtectedProcessPolicy::protectedNames() {
    static const std::set<std::string, std::less<>> names{
        "kernel_task",
        "launchd",
        "WindowServer",
        "loginwindow",
        "coreaudiod",
        "audiomxd",
        "audioaccessoryd",
        "hidd",
        "powerd",
        "logd",
        "securityd",
        "trustd",
        "syspolicyd",
        "endpointsecurityd",
        "tccd",
        "opendirectoryd",
        "configd",
        "coreservicesd",
        "cfprefsd",
        "lsd",
        "runningboardd",
        "backupd",
        "sshd",
        "sshd-session",
        "ssh-agent",
        "bluetoothd",
        "airportd",
        "mDNSResponder",
        "notifyd",
        "diskarbitrationd",
        "fseventsd",
        "Finder",
        "Dock",
        "SystemUIServer",
        "ControlCenter",
        "NotificationCenter",
        "universalaccessd",
        "talagent",
        "UserEventAgent",
        "sharingd",
        "distnoted",
        "pboard",
        "secd",
        "securityd_service",
        "keybagd",
        "amfid",
        "XProtect",
        "XProtectRemediator",
        "MRT",
        "thermalmonitord",
        "watchdogd",
        "kextd",
        "mds",
        "mds_stores",
        "apsd",
        "nsurlsessiond",
        "CoreServicesUIAgent",
        "Xcode",
        "lldb",
        "debugserver",
        "Kestrin",
        "kestrin-watchdog",
        "kestrin",
    };
    return names;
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
    if (protectedNames().contains(process.name) ||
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
        if (process.bundleID && process.bundleID->starts_with("com.apple.")) {
            return ProtectionDecision::protectedFor(
                fmt::format("Apple system component ({}).", *process.bundleID));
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
