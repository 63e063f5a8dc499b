#include "OrvaneApp/Screens/SampleProcesses.hpp"

#include "OrvaneApp/Screens/ScreenModel.hpp"

#include <optional>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace orvane::screens {

namespace {

struct Fixture {
    std::int32_t pid;
    std::int32_t parent;
    const char* name;
    const char* appName;
    const char* path;
    std::optional<double> cpu;
    std::uint64_t memory;
    double diskBytes;
    std::optional<double> networkBytes;
    bool own;
};

// The session's own Kestrin, which the protection rules take for this process.
constexpr std::int32_t kestrinPID = 5120;

const Fixture fixtures[] = {
    {1, 0, "systemd", "systemd", "/usr/lib/systemd/systemd", 0.1, 12'400'000, 0, 0, false},
    {77, 2, "kworker/u16:2", "kworker/u16:2", nullptr, std::nullopt, 0, 0, std::nullopt, false},
    {640, 1, "NetworkManager", "NetworkManager", "/usr/sbin/NetworkManager", 0.3, 21'000'000, 0,
     1'200, false},
    {1502, 1, "systemd", "systemd", "/usr/lib/systemd/systemd", 0, 9'800'000, 0, 0, true},
    {912, 1502, "pipewire", "pipewire", "/usr/bin/pipewire", 1.1, 18'000'000, 0, 0, true},
    {1730, 1502, "gnome-shell", "gnome-shell", "/usr/bin/gnome-shell", 6.2, 420'000'000, 2'400, 0,
     true},
    {2210, 1730, "firefox-esr", "Firefox", "/usr/lib/firefox-esr/firefox-esr", 9.8, 2'100'000'000,
     180'000, 1'240'000, true},
    {2260, 2210, "Isolated Web Co", "Firefox", "/usr/lib/firefox-esr/firefox-esr", 14.6,
     610'000'000, 0, 0, true},
    {2281, 2210, "Web Content", "Firefox", "/usr/lib/firefox-esr/firefox-esr", 3.1, 240'000'000, 0,
     0, true},
    {3050, 1730, "code", "Code", "/usr/share/code/code", 6.1, 1'400'000'000, 52'000, 8'400, true},
    {3071, 3050, "code", "Code", "/usr/share/code/code", 112.4, 980'000'000, 0, 0, true},
    {3090, 3050, "node", "Code", "/usr/share/code/code", 4.2, 310'000'000, 12'000, 0, true},
    {4182, 1730, "thunderbird", "Thunderbird", "/usr/lib/thunderbird/thunderbird", 2.4, 640'000'000,
     4'000, 22'000, true},
    {4420, 1502, "gnome-terminal-server", "Terminal", "/usr/libexec/gnome-terminal-server", 2.4,
     120'000'000, 0, 0, true},
    {4460, 1502, "nautilus", "Files", "/usr/bin/nautilus", 0.0, 210'000'000, 0, 0, true},
    {4431, 4420, "bash", "bash", "/usr/bin/bash", 0, 5'200'000, 0, 0, true},
    {4510, 4431, "cargo", "cargo", "/home/ada/.cargo/bin/cargo", 23.9, 860'000'000, 2'600'000, 0,
     true},
    {kestrinPID, 1502, "kestrin-app", "Kestrin", "/usr/local/bin/kestrin-app", 0.6, 96'000'000, 0, 0,
     true},
};

std::uint64_t startTimeOf(std::int32_t pid) {
    // Microseconds since 1970: the session began a day ago, later processes later.
    return static_cast<std::uint64_t>((ScreenModel::fixedNow.secondsSince1970 - 86'400) * 1e6) +
           static_cast<std::uint64_t>(pid) * 7'000'000;
}

// The desktop entry the sampler finds for an application's processes (by executable, or by
// the systemd scope the desktop started it in); the rest have none.
std::optional<std::string> desktopEntryOf(std::string_view appName) {
    static constexpr std::pair<std::string_view, std::string_view> entries[] = {
        {"Firefox", "firefox-esr"},      {"Code", "code"},
        {"Thunderbird", "thunderbird"},  {"Terminal", "org.gnome.Terminal"},
        {"Files", "org.gnome.Nautilus"},
    };
    for (const auto& [name, id] : entries) {
        if (name == appName) {
            return std::string(id);
        }
    }
    return std::nullopt;
}

} // namespace

ProtectionContext sampleProtection() {
    ProtectionContext context;
    context.currentUID = ::getuid();
    context.selfPID = kestrinPID;
    return context;
}

std::vector<ProcessSample> sampleProcesses() {
    std::vector<ProcessSample> processes;
    for (const auto& fixture : fixtures) {
        ProcessSample sample;
        sample.identity = {fixture.pid, startTimeOf(fixture.pid)};
        sample.parentPID = fixture.parent;
        // The user's own processes belong to whoever draws the render, as the protection
        // rules compare with the running user.
        sample.uid = fixture.own ? ::getuid() : 0;
        sample.name = fixture.name;
        sample.appName = fixture.appName;
        if (fixture.path) {
            sample.executablePath = fixture.path;
        }
        if (auto entry = desktopEntryOf(fixture.appName)) {
            sample.bundlePath = "/usr/share/applications/" + *entry + ".desktop";
            sample.bundleID = std::move(entry);
        }
        sample.cpuPercent = fixture.cpu;
        sample.cpuTimeSeconds = fixture.cpu ? std::optional(*fixture.cpu * 36) : std::nullopt;
        if (fixture.memory > 0) {
            sample.memoryBytes = fixture.memory;
            sample.memoryIsRSS = true;
        }
        // No source on Linux gives a process's power, so the readings carry none.
        sample.diskReadBytesPerSec = fixture.diskBytes * 0.7;
        sample.diskWriteBytesPerSec = fixture.diskBytes * 0.3;
        if (fixture.networkBytes) {
            sample.networkRxBytesPerSec = *fixture.networkBytes * 0.9;
            sample.networkTxBytesPerSec = *fixture.networkBytes * 0.1;
        }
        sample.wakeupsPerSec = fixture.cpu ? std::optional(*fixture.cpu * 3) : std::nullopt;
        sample.intervalSeconds = 5;
        sample.isOwnedByCurrentUser = fixture.own;
        // The system's daemons with a program run in its units (init.scope, system.slice);
        // kernel threads have neither program nor unit.
        sample.inSystemUnit = !fixture.own && fixture.path != nullptr;
        processes.push_back(std::move(sample));
    }
    return processes;
}

} // namespace orvane::screens
