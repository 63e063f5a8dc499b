/*
 * Checks which processes the policies may touch and the exact text given for each refusal. A
 * process sample and a context describing the current user, the app in front and the audio users
 * go into evaluate, which answers with a reason or with none when the process is allowed. Several
 * rules can match one process, so their order decides which text appears. Two flags shift the
 * outcome: throttling adds a rule for the app in use, and allowing system processes lifts some
 * refusals but not others.
 */
#include "OrvaneMetrics/Policies/ProtectedProcessPolicy.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// One process and the two flags it is evaluated with; the title labels a failure.
struct Case {
    const char* title;
    std::int32_t pid;
    // Matters for the watchdog: as a child of the current process it is refused as part of the
    // program itself, otherwise by its listed name.
    std::int32_t parent;
    std::uint32_t uid;
    const char* name;
    std::optional<std::string> path;
    std::optional<std::string> bundle;
    // The app in front is refused when this is set and allowed when it is not.
    bool forThrottling;
    // Lifts refusals by system folder, yet an unknown path is still refused with it set.
    bool allowSystem;
    std::optional<std::string> expected; // absent: allowed
};

// Rows are meant to be read against the context in the test below: user 501, own pid 100, front
// app 500, audio in use by 400. Pids 0 and 1 carry uid 501, so ownership cannot be what refuses
// them. kernel_task has no path either and still gets the pid text, so that rule comes first.
// Keywords match anywhere in the name and ignore case: "MyVPNClient" contains "vpn", and
// "presetter" is refused because it contains "eset".
const Case cases[] = {
    {"pid 1", 1, 0, 501, "launchd", "/sbin/launchd", {}, false, false, "System process (pid 1)."},
    {"pid 0", 0, 0, 501, "kernel_task", {}, {}, false, false, "System process (pid 0)."},
    {"self",
     100,
     1,
     501,
     "x",
     "/opt/x",
     {},
     false,
     false,
     "Kestrin never applies policies to itself."},
    {"own watchdog",
     300,
     100,
     501,
     "kestrin-watchdog",
     "/opt/k",
     {},
     false,
     false,
     "Kestrin never applies policies to itself."},
    {"other watchdog",
     300,
     7,
     501,
     "kestrin-watchdog",
     "/opt/k",
     {},
     false,
     false,
     "kestrin-watchdog is on the protected list (system, security or audio infrastructure)."},
    {"other user",
     300,
     7,
     0,
     "Finder",
     "/opt/f",
     {},
     false,
     false,
     "Owned by another user (uid 0); Kestrin only manages your own processes and never elevates."},
    {"vpn",
     300,
     7,
     501,
     "MyVPNClient",
     "/opt/v",
     {},
     false,
     false,
     "Looks like security, credential or network-protection software (\"vpn\")."},
    {"preset",
     300,
     7,
     501,
     "presetter",
     "/opt/p",
     {},
     false,
     false,
     "Looks like security, credential or network-protection software (\"eset\")."},
    {"no path",
     300,
     7,
     501,
     "tool",
     {},
     {},
     false,
     true,
     "Executable path is unknown; refusing to act on a process that cannot be identified."},
    {"libexec",
     300,
     7,
     501,
     "tool",
     "/usr/libexec/tool",
     {},
     false,
     false,
     "System binary under /usr/libexec/."},
    {"libexec allowed", 300, 7, 501, "tool", "/usr/libexec/tool", {}, false, true, {}},
    // A packaged program of the user's own is the user's to limit.
    {"usr bin", 300, 7, 501, "xz", "/usr/bin/xz", {}, false, false, {}},
    {"bin", 300, 7, 501, "python3", "/bin/python3", {}, false, false, {}},
    {"usr sbin", 300, 7, 501, "tool", "/usr/sbin/tool", {}, false, false, {}},
    // Folders only the other platform keeps its system in hold the user's own programs here.
    {"other platform's folder", 300, 7, 501, "tool", "/System/Library/tool", {}, false, false, {}},
    // An application's id here is its desktop entry's, which the other platform's vendor
    // prefix does not make a system component.
    {"other platform's component id", 300, 7, 501, "tool", "/opt/t", "com.apple.x", false, false,
     {}},
    {"apple allowed", 300, 7, 501, "tool", "/opt/t", "com.apple.x", false, true, {}},
    {"audio",
     400,
     7,
     501,
     "player",
     "/opt/p",
     {},
     false,
     false,
     "Currently playing or recording audio; changing its scheduling would cause dropouts."},
    {"front throttle",
     500,
     7,
     501,
     "editor",
     "/opt/e",
     {},
     true,
     false,
     "This is the app you are using right now."},
    {"front background", 500, 7, 501, "editor", "/opt/e", {}, false, false, {}},
};

TEST(ProtectedProcessPolicyTest, AppliesTheRulesInOrderWithTheirTexts) {
    // By position: current user, own pid, pid of the app in front, pids using audio. The last
    // value is the system's uid, left empty here so that the rule for system-owned processes does
    // not apply.
    const ProtectionContext context{501, 100, 500, {400}, {}, std::nullopt};
    for (const auto& c : cases) {
        ProcessSample sample;
        sample.identity = {c.pid, 1};
        sample.parentPID = c.parent;
        sample.uid = c.uid;
        sample.name = c.name;
        sample.executablePath = c.path;
        sample.bundleID = c.bundle;
        const auto decision =
            ProtectedProcessPolicy::evaluate(sample, context, c.forThrottling, c.allowSystem);
        // Comparing optionals covers both outcomes: an empty expected value passes only if there
        // is no refusal.
        EXPECT_EQ(decision.reason(), c.expected) << c.title;
    }
}

// The desktop's own services are known by the slice the user's service manager runs them in,
// whatever their programs are called and wherever they are installed.
TEST(ProtectedProcessPolicyTest, TheDesktopSessionsOwnServicesAreSystemComponents) {
    // The sample's pid is also the app in front, but it is evaluated without throttling, so that
    // rule does not interfere.
    const ProtectionContext context{1000, 100, 4242, {}, {}, std::nullopt};
    struct Case {
        std::optional<std::string> unit;
        bool allowSystem;
        std::optional<std::string> expected;
    };
    // The same unit appears with and without system processes allowed, which shows that this
    // refusal can be lifted. The last row has no unit and is allowed.
    const Case cases[] = {
        {"org.gnome.SettingsDaemon.Power.service", false,
         "Desktop system component (org.gnome.SettingsDaemon.Power.service)."},
        {"session.slice", false, "Desktop system component (session.slice)."},
        {"org.gnome.SettingsDaemon.Power.service", true, std::nullopt},
        {std::nullopt, false, std::nullopt},
    };
    for (const auto& [unit, allowSystem, expected] : cases) {
        ProcessSample sample;
        sample.identity = {4242, 1};
        sample.parentPID = 7;
        sample.uid = 1000;
        // Name, path and bundle id stay the same for all rows, so the unit and the flag alone
        // explain the different results.
        sample.name = "power-helper";
        sample.executablePath = "/opt/desktop/power-helper";
        sample.bundleID = "org.gnome.Settings";
        sample.sessionUnit = unit;
        EXPECT_EQ(ProtectedProcessPolicy::evaluate(sample, context, false, allowSystem).reason(),
                  expected)
            << unit.value_or("none") << " " << allowSystem;
    }
}

// The infrastructure of a Linux desktop is protected by name, by family and by folder, and
// running as root the system's own processes are still not the user's.
TEST(ProtectedProcessPolicyTest, LinuxInfrastructureAndTheSystemUserAreProtected) {
    // Not const: the users are changed step by step below, and reasonFor captures the context by
    // reference, so each change affects the calls after it.
    ProtectionContext context{0, 100, std::nullopt, {}, {}, 0};
    const auto reasonFor = [&](std::uint32_t uid, const char* name, const char* path) {
        ProcessSample sample;
        sample.identity = {4242, 1};
        sample.parentPID = 7;
        sample.uid = uid;
        sample.name = name;
        sample.executablePath = path;
        // Evaluated for throttling and with system processes allowed, so a refusal from here is
        // one that the permission does not lift.
        return ProtectedProcessPolicy::evaluate(sample, context, true, true).reason();
    };
    const auto listed = [](const char* name) {
        return std::string(name) +
               " is on the protected list (system, security or audio infrastructure).";
    };
    // An ordinary user first, so that the name checks are not cut short by the ownership rules.
    context.currentUID = 1000;
    context.systemUID = 0;
    // The path given is in no system folder, so the name is what gets these refused, and that
    // holds even with system processes allowed.
    for (const char* name : {"systemd",
                             "systemd-journald",
                             "dbus-daemon",
                             "Xorg",
                             "Xwayland",
                             "gnome-shell",
                             "kwin_wayland",
                             "kwin_x11",
                             "plasmashell",
                             "pipewire",
                             "pipewire-pulse",
                             "wireplumber",
                             "pulseaudio",
                             "sshd",
                             "NetworkManager",
                             "polkitd",
                             "xdg-desktop-portal-gnome",
                             "gdm",
                             "sddm",
                             "xfwm4",
                             "xfce4-panel",
                             "gsd-housekeeping",
                             "dconf-service",
                             "kestrin-charged"}) {
        EXPECT_EQ(reasonFor(1000, name, "/opt/x/prog"), listed(name)) << name;
    }
    EXPECT_EQ(reasonFor(1000, "helper", "/usr/lib/systemd/systemd-helper"), std::nullopt)
        << "system binaries allowed";
    // Built by hand because reasonFor has system processes allowed, and the folder rule shows
    // itself only without that.
    ProcessSample sample;
    sample.identity = {4242, 1};
    sample.uid = 1000;
    sample.name = "helper";
    sample.executablePath = "/usr/lib/systemd/systemd-helper";
    EXPECT_EQ(ProtectedProcessPolicy::evaluate(sample, context, false, false).reason(),
              "System binary under /usr/lib/systemd/.");
    EXPECT_EQ(reasonFor(1000, "editor", "/opt/e"), std::nullopt);
    EXPECT_EQ(reasonFor(1000, "kwrite", "/opt/e"), std::nullopt) << "not a kwin";

    // Another user, and as root the system's own processes.
    EXPECT_EQ(reasonFor(0, "editor", "/opt/e"),
              "Owned by another user (uid 0); Kestrin only manages your own processes and never "
              "elevates.");
    // Now the process belongs to the current user, so the text about another user no longer fits.
    // The uid also equals systemUID, and that is what refuses it.
    context.currentUID = 0;
    EXPECT_EQ(reasonFor(0, "editor", "/opt/e"),
              "Owned by the system (uid 0); Kestrin never applies policies to the system's own "
              "processes.");
    // With no system uid known, the same root process counts as the user's own and is allowed.
    context.systemUID = std::nullopt;
    EXPECT_EQ(reasonFor(0, "editor", "/opt/e"), std::nullopt);
    EXPECT_EQ(ProtectionContext::current().systemUID, std::nullopt);
}

// The lists know this system's programs: the other platform's shell, dock and indexers are
// names no process of the system has here, so a program the user calls so is the user's.
TEST(ProtectedProcessPolicyTest, KnowsThisSystemsNamesAndNotTheOtherPlatforms) {
    // The name is the sole input, so no path, user or pid can influence the result.
    struct Case {
        const char* name;
        bool refused;
    };
    // KESTRIN-WATCHDOG shows that names are compared without regard to case. The names marked
    // false would be refused if the other platform's list were used here.
    const Case cases[] = {
        {"gnome-shell", true},   {"xfce4-panel", true},
        {"xfdesktop", true},     {"gsd-color", true},
        {"dunst", true},         {"dconf-service", true},
        {"kestrin", true},       {"KESTRIN-WATCHDOG", true},
        {"lldb", true},          {"Finder", false},
        {"Dock", false},         {"SystemUIServer", false},
        {"WindowServer", false}, {"mds_stores", false},
        {"loginwindow", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProtectedProcessPolicy::nameRefusal(c.name).has_value(), c.refused) << c.name;
    }
    // Pins the end of the keyword list; a keyword appended after this one fails the check.
    EXPECT_EQ(ProtectedProcessPolicy::securityKeywords.back(), "cisco secure");
}

} // namespace
} // namespace orvane
