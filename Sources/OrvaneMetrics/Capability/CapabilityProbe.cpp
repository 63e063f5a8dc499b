/*
 * Builds the report of what this computer can measure or control, with a support level, a source
 * and an explanation for each capability. probe fills in the hardware facts first, because later
 * rows depend on them, then calls one helper per area and appends the rows in a fixed order. One
 * battery sample serves both the thermal and the battery rows. Files are looked up below a root
 * folder, but process energy, process network, the front application and the fallback core count
 * come from the running system, whatever the root.
 */
#include "OrvaneMetrics/Capability/CapabilityProbe.hpp"

#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneMetrics/Battery/BatterySampler.hpp"
#include "OrvaneMetrics/Capability/FullDiskAccess.hpp"
#include "OrvaneMetrics/Policies/ProtectionContext.hpp"
#include "OrvaneMetrics/ProcessSampler/NetTop.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"
#include "OrvaneMetrics/ProcessSampler/SocketNetworkBytes.hpp"
#include "OrvaneMetrics/Samplers/GPUSampler.hpp"
#include "OrvaneMetrics/Samplers/ThermalSampler.hpp"
#include "OrvaneMetrics/Samplers/ThermalStateReader.hpp"
#include "OrvaneMetrics/System/KernelParameters.hpp"
#include "OrvaneMetrics/System/Tool.hpp"
#include "OrvaneMetrics/SystemHealth/ChargeLimitDetector.hpp"
#include "OrvaneMetrics/SystemHealth/StorageHealth.hpp"
#include "Platform/HomeFolder.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// "12.5" and "12" as "12.5.0" and "12.0.0"; absent for text that is not numbers and dots.
std::optional<std::string> threePartVersion(const std::string& text) {
    // A single other character refuses the whole text, so "bookworm/sid" gives nothing and the
    // caller moves on to its next source.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return std::nullopt;
    }
    std::string version = text;
    // parts starts at the number of dots plus one: "12" starts at 1 and gets ".0" twice, "12.5"
    // starts at 2 and gets it once. Text with three or more parts is returned unchanged.
    for (auto parts = std::count(text.begin(), text.end(), '.') + 1; parts < 3; ++parts) {
        version += ".0";
    }
    return version;
}

std::string operatingSystemVersion(const fs::path& root) {
    // Debian's own file is asked first because it carries the point release ("12.5"), while
    // VERSION_ID in Debian's os-release has only the major number. Systems derived from Debian may
    // keep a code name in this file; threePartVersion refuses that, and os-release decides.
    if (auto debian = platform::SystemFiles::nonEmptyLine(root / "etc/debian_version")) {
        if (auto version = threePartVersion(*debian)) {
            return *version;
        }
    }
    std::ifstream release(root / "etc/os-release");
    std::string line;
    while (std::getline(release, line)) {
        if (line.starts_with("VERSION_ID=")) {
            // 11 is the length of "VERSION_ID=". The value is often quoted, and the quotes must go
            // before the check for digits and dots: "22.04" in quotes becomes 22.04 and then
            // 22.04.0.
            std::string value = line.substr(11);
            std::erase(value, '"');
            if (auto version = threePartVersion(value)) {
                return *version;
            }
        }
    }
    // An empty text means that neither file gave a numeric version.
    return "";
}

Capability row(CapabilityID id, SupportLevel level, std::optional<Provenance> provenance,
               std::string detail) {
    return Capability{id, level, provenance, std::move(detail)};
}

// What stands in for a temperature that cannot be read: the state the kernel's thermal zones'
// trip points give.
constexpr const char* thermalStateInstead =
    "The thermal state of the kernel's thermal zones is used instead.";

// The temperature rule: a usable reading is supported with its own provenance; otherwise
// unsupported with its reason, or unknown when the sensors may not be read.
Capability temperatureRow(CapabilityID id, const std::string& name, const Reading& reading,
                          bool readUndocumentedSensors) {
    if (reading.status.isUsable()) {
        // The kernel's sensor files (hwmon, thermal zones, industrial I/O) are documented.
        const bool undocumented = reading.provenance == Provenance::undocumentedSMC;
        // With the note "k10temp" the CPU row begins "CPU temperature readable (k10temp).";
        // without a note the word in brackets is "sensor".
        return row(
            id, SupportLevel::supported, reading.provenance,
            name + " temperature readable (" + reading.note.value_or("sensor") + ")." +
                (undocumented ? " Undocumented interface: may change with kernel updates." : ""));
    }
    if (readUndocumentedSensors) {
        return row(id, SupportLevel::unsupported, reading.provenance,
                   reading.status.reason().value_or("") + ". " + thermalStateInstead);
    }
    // The level is unknown and not unsupported, because with sensor access turned off a missing
    // reading says nothing about the hardware. For the same reason no provenance is given.
    return row(id, SupportLevel::unknown, std::nullopt,
               std::string("Not probed: temperature sensor access is turned off in Settings. ") +
                   thermalStateInstead);
}

bool isExecutableAt(const fs::path& root, const std::string& path) {
    // relative_path drops the leading slash. Without that, joining an absolute path would discard
    // root and test the running system's file: with root "/mnt/x", "/usr/bin/docker" must become
    // "/mnt/x/usr/bin/docker".
    return Tool::isExecutable(root / fs::path(path).relative_path());
}

using Rows = std::vector<Capability>;
using ID = CapabilityID;
using Level = SupportLevel;

Rows processorRows(const HardwareInfo& hardware) {
    // performanceCores is set only when hardware finds more than one performance level, so its
    // presence selects the text about mixed cores. An efficiency count that is still absent is
    // shown as 0.
    return {
        row(ID::cpuUsage, Level::supported, Provenance::publicAPI,
            "Kernel tick counters from /proc/stat; percentages are deltas between samples."),
        row(ID::perCoreCPU, Level::supported, Provenance::publicAPI,
            hardware.performanceCores
                ? "Per logical core. " + std::to_string(*hardware.performanceCores) +
                      " performance + " + std::to_string(hardware.efficiencyCores.value_or(0)) +
                      " efficiency cores; core order is the kernel's, P/E labelling is not "
                      "attached to individual cores."
                : "Per logical core (hyper-threads appear as separate cores)."),
    };
}

Rows gpuRows(const fs::path& root, Date now) {
    const auto gpu = GPUSampler::sample(now, root.string());
    // A reason on the utilisation status is what marks the GPU as unsupported, and the sampler's
    // own words become the detail. Without a reason the row is supported, under the GPU's name or
    // plain "GPU".
    if (auto reason = gpu.utilizationPercent.status.reason()) {
        return {row(ID::gpuUsage, Level::unsupported, Provenance::ioRegistry, *reason)};
    }
    return {row(ID::gpuUsage, Level::supported, Provenance::ioRegistry,
                "Device utilisation from the driver's sysfs statistics (" +
                    gpu.name.value_or("GPU") +
                    "). Driver-specific files; no per-process GPU attribution.")};
}

Rows memoryRows(const fs::path& root) {
    // The file is read and not merely looked for, so an entry that exists but yields nothing
    // counts as no stall information. The level then drops to partial and not to unsupported,
    // because the /proc/meminfo statistics remain.
    const bool stallInformation =
        platform::SystemFiles::read(
            platform::SystemFiles::under(root.string(), "/proc/pressure/memory"))
            .has_value();
    return {
        row(ID::memoryPressure, stallInformation ? Level::supported : Level::partial,
            Provenance::publicAPI,
            stallInformation
                ? "Kernel pressure stall information (/proc/pressure/memory: normal/warning/"
                  "critical) plus /proc/meminfo statistics. Cached memory and occupied swap are "
                  "not faults by themselves."
                : "This kernel keeps no pressure stall information (/proc/pressure/memory), so "
                  "the pressure level is unknown; /proc/meminfo statistics are shown. Cached "
                  "memory and occupied swap are not faults by themselves."),
        row(ID::swap, Level::supported, Provenance::publicAPI,
            "Swap occupancy from /proc/meminfo and swap-in/out page counters from /proc/vmstat "
            "(activity)."),
    };
}

Capability fanRow(const ThermalSnapshot& thermal, bool readUndocumentedSensors) {
    // The status kind alone picks the row; the list of fans is used only for the count in the Ok
    // case.
    const auto& fanStatus = thermal.fanStatus.storage();
    if (const auto* unsupported = std::get_if<MetricStatus::Unsupported>(&fanStatus)) {
        return row(ID::fanSpeed, Level::unsupported, Provenance::publicAPI, unsupported->reason);
    }
    if (const auto* unavailable = std::get_if<MetricStatus::Unavailable>(&fanStatus)) {
        // The same status means two things: with sensor access on, the fans were tried and could
        // not be read; with it off, their state is simply not known.
        return row(ID::fanSpeed, readUndocumentedSensors ? Level::unsupported : Level::unknown,
                   std::nullopt, unavailable->reason);
    }
    if (std::holds_alternative<MetricStatus::Ok>(fanStatus)) {
        return row(ID::fanSpeed, Level::supported, Provenance::publicAPI,
                   std::to_string(thermal.fans.size()) +
                       " fan(s) readable via hwmon (read-only; Kestrin never sets fan speed).");
    }
    // Any status other than Unsupported, Unavailable and Ok ends here.
    return row(ID::fanSpeed, Level::unknown, std::nullopt, "Not probed");
}

// The thermometers of the kernel's industrial-I/O devices (a sensor hub's among them), which
// belong to none of the rows' groups as a rule: named, so that the report shows them read.
std::string industrialIOSensors(const ThermalSnapshot& thermal) {
    std::vector<std::string> names;
    for (const SensorReading& sensor : thermal.sensors) {
        // The provenance tag is the only test, so a sensor with another tag is left out whatever
        // its key says.
        if (sensor.provenance == Provenance::undocumentedHID) {
            names.push_back(sensor.key);
        }
    }
    if (names.empty()) {
        // The caller appends this result to a finished sentence. An empty text leaves that
        // sentence as it is, and the text below starts with a space for the same reason.
        return {};
    }
    return " Also read: " +
           Format::counted(names.size(), "temperature sensor", "temperature sensors") +
           " of the kernel's industrial-I/O devices (" + joined(names, ", ") + ").";
}

// Temperatures, fans and the thermal state; the battery's own gauge before the sensors.
Rows thermalRows(bool readUndocumentedSensors, const HardwareInfo& hardware,
                 const BatterySnapshot& battery, const fs::path& root, Date now) {
    ThermalSampler::Readers readers;
    readers.root = root.string();
    // One snapshot serves every sensor row below, so temperatures and fans belong to the same
    // moment. The thermal state is read below the same root as the sensors.
    const auto thermal =
        ThermalSampler::make(readUndocumentedSensors, hardware.isAppleSilicon, readers)
            .sample(ThermalStateReader::current(root.string()), now);
    // The battery's gauge does not depend on the sensor setting, so its row can be supported while
    // sensor access is off. Only the fallback goes through temperatureRow and can end as not
    // probed.
    return {
        temperatureRow(ID::cpuTemperature, "CPU", thermal.cpuTemperature, readUndocumentedSensors),
        temperatureRow(ID::gpuTemperature, "GPU", thermal.gpuTemperature, readUndocumentedSensors),
        temperatureRow(ID::ssdTemperature, "SSD", thermal.ssdTemperature, readUndocumentedSensors),
        battery.temperatureCelsius.status.isUsable()
            ? row(ID::batteryTemperature, Level::supported, Provenance::ioRegistry,
                  "Battery gauge temperature from the battery's power-supply entry.")
            : temperatureRow(ID::batteryTemperature, "Battery", thermal.batteryTemperature,
                             readUndocumentedSensors),
        fanRow(thermal, readUndocumentedSensors),
        row(ID::thermalState, Level::supported, Provenance::publicAPI,
            "Trip points of the kernel's thermal zones (nominal/fair/serious/critical): the "
            "documented, always-available thermal signal." +
                industrialIOSensors(thermal)),
    };
}

Rows batteryRows(const BatterySnapshot& battery) {
    if (!battery.isPresent) {
        Rows rows;
        // A computer without a battery still gets both rows, so that the report keeps an entry for
        // each identifier.
        for (auto id : {ID::battery, ID::batteryHealth}) {
            rows.push_back(row(id, Level::unsupported, Provenance::publicAPI,
                               "This computer has no internal battery."));
        }
        return rows;
    }
    // A battery that is present is enough for the first row to be supported. Only the health row
    // depends on the percentage, and it drops to partial without one because the other gauge
    // figures do not rest on it.
    return {
        row(ID::battery, Level::supported, Provenance::publicAPI,
            "Charge, power source, time estimate, current, voltage and temperature via the "
            "battery's entry in /sys/class/power_supply, and the whole computer's draw while "
            "the battery runs it."),
        row(ID::batteryHealth,
            battery.healthPercent.status.isUsable() ? Level::supported : Level::partial,
            Provenance::ioRegistry,
            "Cycle count and design/full-charge capacity from the battery gauge, and its "
            "condition from the kernel's health report where the battery gives one; the health "
            "percentage is derived and can differ from the figure in Settings."),
    };
}

Rows chargeLimitRows(const std::optional<ChargeLimitStatus>& chargeLimit,
                     const HardwareInfo& hardware, const fs::path& root) {
    // The detector gets the real root as an empty text and any other root as its path: "/" becomes
    // "", while "/mnt/x" stays as it is.
    const std::string rootText = root == "/" ? std::string() : root.string();
    // A status from the caller is used as it stands, and root is then not looked at. Detection
    // runs only when there is none.
    const ChargeLimitStatus status =
        chargeLimit ? *chargeLimit : ChargeLimitDetector::detect(hardware, std::nullopt, rootText);
    // Only the native limit's level varies. The control row is unsupported in every case, and the
    // status supplies just its explanation.
    return {
        row(ID::chargeLimitNative, status.native.level, Provenance::publicAPI,
            status.native.detail),
        row(ID::chargeLimitControl, Level::unsupported, std::nullopt, status.controlDetail),
    };
}

Capability processNetworkRow() {
    // The order decides which source the row describes when both are available: nettop comes
    // before the socket diagnostics. Either one gives partial, and unsupported is left for when
    // neither can be used.
    if (NetTop::isAvailable()) {
        return row(ID::perProcessNetwork, Level::partial, Provenance::cliTool,
                   "Optional, via the system tool nettop (cumulative bytes per process, sampled "
                   "on demand). Without it only system-wide interface counters exist; Kestrin "
                   "never attributes those to processes and never captures payloads.");
    }
    if (SocketNetworkBytes::isAvailable()) {
        return row(ID::perProcessNetwork, Level::partial, Provenance::publicAPI,
                   "Optional: TCP bytes received and acknowledged per connection, from the "
                   "kernel's socket diagnostics, added up per process through the sockets it "
                   "holds (your own processes; every process as root), sampled on demand. UDP "
                   "and other protocols are not counted. Kestrin never captures payloads.");
    }
    return row(ID::perProcessNetwork, Level::unsupported, Provenance::publicAPI,
               "The kernel's socket diagnostics cannot be read here, so no bytes can be "
               "attributed to processes; only system-wide interface counters exist. Kestrin "
               "never attributes those to processes.");
}

// Energy, network and disk figures per process, then the system's network counters.
Rows counterRows() {
    // The energy row comes from the public method, so the report and a caller who asks for that
    // row alone get it by the same rule.
    return {
        CapabilityProbe::perProcessEnergy(),
        processNetworkRow(),
        row(ID::perProcessDiskIO, Level::partial, Provenance::publicAPI,
            "Bytes read/written per process (/proc/<pid>/io) for processes of the current user "
            "only."),
        row(ID::systemNetwork, Level::supported, Provenance::publicAPI,
            "64-bit per-interface byte counters (/proc/net/dev). System-wide, not per process."),
    };
}

Capability driveRow(const fs::path& root, const StorageHealth::AskHelper& askHelper) {
    // The disk checked is the one that holds "/", and this call can block for seconds while the
    // drive is asked.
    const auto drive = StorageHealth::check("/", root, askHelper);
    // The row tells whether the drive's health can be read, not whether the drive is healthy. That
    // is why verified and failing share the path below, and a failing drive can still be listed as
    // supported.
    switch (drive.verdict) {
    case StorageHealthReport::Verdict::notSupported:
        return row(ID::smartHealth, Level::unsupported, Provenance::cliTool,
                   "The startup disk does not report SMART status.");
    case StorageHealthReport::Verdict::unknown:
        // A drive only root may open waits for the helper, not for time.
        return row(ID::smartHealth,
                   StorageHealth::isWorthRetrying(drive) ? Level::unknown : Level::needsPermission,
                   Provenance::cliTool, drive.note);
    case StorageHealthReport::Verdict::verified:
    case StorageHealthReport::Verdict::failing:
        break;
    }
    // The wear percentage stands for the whole detailed set: when it is present the row is
    // supported, otherwise only the overall verdict is promised and the row is partial.
    return drive.percentageUsed
               ? row(ID::smartHealth, Level::supported, Provenance::cliTool,
                     "SMART verdict plus NVMe wear, spare capacity, power-on hours and error "
                     "counts from smartctl. Drive makers label the detailed keys as "
                     "device-specific and not guaranteed.")
               : row(ID::smartHealth, Level::partial, Provenance::cliTool,
                     "Overall SMART verdict (Verified/Failing) from smartctl. This drive does "
                     "not publish detailed attributes without root.");
}

Capability diskAccessRow(const std::string& home) {
    // A refusal gives needsPermission and not unsupported, because folder permissions can be
    // changed and the folders that are open can still be measured.
    return FullDiskAccess::isGranted(home)
               ? row(ID::fullDiskAccess, Level::supported, Provenance::publicAPI,
                     "Every folder this user may read is scanned; folders that permissions keep "
                     "closed are reported as unreadable.")
               : row(ID::fullDiskAccess, Level::needsPermission, Provenance::publicAPI,
                     "Some folders cannot be measured and are reported as unreadable.");
}

// What the throttle says of the app in front, which only an X11 session can tell.
std::string frontApplicationDetail() {
    // The answer belongs to the session this process runs in, so the same computer can give
    // another text from a console or a remote login.
    return ProtectionContext::frontmostApplicationKnowable()
               ? " The app in front (the X11 display's active window) is never throttled."
               : " The app in front cannot be known in this session (no X11 display that names "
                 "its active window), so it is throttled like any other.";
}

Rows processControlRows() {
    // Both levels are fixed, since these controls reach only the current user's processes on any
    // computer. The sentence about the front application is the only part that is looked up.
    return {
        row(ID::processPriorityControl, Level::partial, Provenance::publicAPI,
            "Reversible background policy (SCHED_BATCH and the idle I/O class) for processes of "
            "the current user: lower CPU/I-O priority. Classic nice can be raised but NOT "
            "lowered again without administrator rights, so it is offered only as an explicitly "
            "irreversible option. No effect on other users' or system processes."),
        row(ID::processThrottling, Level::partial, Provenance::publicAPI,
            "Experimental, opt-in SIGSTOP/SIGCONT duty cycling for non-protected processes of "
            "the current user. Approximate, not a hard cap: Kestrin limits by pausing and resuming "
            "the program. Can disturb apps that expect to run continuously." +
                frontApplicationDetail()),
    };
}

Capability localModelRow(const HardwareInfo& hardware) {
    return hardware.isAppleSilicon
               ? row(ID::localModelMetal, Level::supported, Provenance::publicAPI,
                     "A GPU is available for accelerated local inference.")
               : row(ID::localModelMetal, Level::unsupported, Provenance::publicAPI,
                     "No GPU acceleration for local inference here; it runs on the processor.");
}

Capability dockerRow(const fs::path& root) {
    // The first path that holds an executable wins, so with several installed the one in
    // /usr/local/bin is named. The path is shown without root. Only the client program is looked
    // for; the row does not tell whether a Docker daemon is running.
    for (const char* path :
         {"/usr/local/bin/docker", "/home/linuxbrew/.linuxbrew/bin/docker", "/usr/bin/docker"}) {
        if (isExecutableAt(root, path)) {
            return row(ID::docker, Level::supported, Provenance::cliTool,
                       "Docker CLI found at " + std::string(path) + ".");
        }
    }
    return row(ID::docker, Level::unsupported, Provenance::cliTool, "Docker CLI not found.");
}

} // namespace

std::string CapabilityProbe::homeFolder() {
    return platform::homeFolder();
}

HardwareInfo CapabilityProbe::hardware(const fs::path& root) {
    // Each lookup below may come back empty, so each field has a fallback or keeps its default,
    // and a root folder with few files still gives a usable HardwareInfo.
    KernelParameters sysctl(root);
    HardwareInfo info;
    info.osVersion = operatingSystemVersion(root);
    info.model = sysctl.string("hw.model").value_or("Unknown");
    info.chip = sysctl.string("machdep.cpu.brand_string").value_or("Unknown");
    // The fallback counts the processors online in the running system, even when root points
    // elsewhere. sysconf returns -1 on failure, and the maximum turns that into 1, so a report
    // never claims fewer than one core by this path.
    info.logicalCores = sysctl.integer("hw.logicalcpu")
                            .value_or(std::max<long>(1, ::sysconf(_SC_NPROCESSORS_ONLN)));
    // With one level, or no answer, both counts stay empty, which makes processorRows use its
    // plain text. Level 0 holds the performance cores and level 1 the efficiency cores.
    if (sysctl.integer("hw.nperflevels").value_or(0) > 1) {
        info.performanceCores = sysctl.integer("hw.perflevel0.logicalcpu");
        info.efficiencyCores = sysctl.integer("hw.perflevel1.logicalcpu");
    }
    // The sign is tested before the cast, because a negative number would wrap to a huge unsigned
    // one. A missing, zero or negative size leaves memoryBytes at its default.
    if (auto memory = sysctl.integer("hw.memsize"); memory && *memory > 0) {
        info.memoryBytes = static_cast<std::uint64_t>(*memory);
    }
    info.osBuild = sysctl.string("kern.osversion").value_or("");
    // Apple silicon is never what this build runs on.
    info.isAppleSilicon = false;
    info.hasBattery = BatterySampler::hasInternalBattery(root);
    return info;
}

CapabilityReport CapabilityProbe::probe(bool readUndocumentedSensors,
                                        const std::optional<ChargeLimitStatus>& chargeLimit,
                                        const fs::path& root, const std::string& home,
                                        const Clock& clock,
                                        const StorageHealth::AskHelper& askHelper) {
    CapabilityReport report;
    // This must be filled before any row is built: the processor, thermal, charge-limit and
    // local-model rows all read it.
    report.hardware = hardware(root);
    // hardware and rows are references into report, so what the helpers return lands in the report
    // directly and nothing has to be copied back at the end.
    const auto& hardware = report.hardware;
    auto& rows = report.capabilities;
    // The group is taken by value, so its rows can be moved out and their texts are not copied a
    // second time.
    const auto add = [&rows](Rows group) {
        rows.insert(rows.end(), std::make_move_iterator(group.begin()),
                    std::make_move_iterator(group.end()));
    };
    // The GPU, battery and thermal samplers share this one time. It comes from the system and not
    // from the caller's clock, which is used only for the stamp on the report.
    const Date now = Date::now();

    // The order of the calls from here on is the order of the rows. A new capability has to be
    // added at the place its identifier has in the declaration, or the order promised to callers
    // breaks.
    add(processorRows(hardware));
    add(gpuRows(root, now));
    add(memoryRows(root));
    // The battery's gauge answers both its temperature and its own rows.
    const BatterySnapshot battery = BatterySampler::sample(now, root);
    add(thermalRows(readUndocumentedSensors, hardware, battery, root, now));
    add(batteryRows(battery));
    add(chargeLimitRows(chargeLimit, hardware, root));
    add(counterRows());
    rows.push_back(driveRow(root, askHelper));
    rows.push_back(diskAccessRow(home));
    add(processControlRows());
    rows.push_back(localModelRow(hardware));
    rows.push_back(dockerRow(root));
    // The stamp is taken last, so it marks the end of the probing, after a drive check that may
    // have been slow.
    report.generatedAt = clock();
    return report;
}

Capability CapabilityProbe::perProcessEnergy() {
    auto own = ProcessSampler::counters(static_cast<std::int32_t>(::getpid()));
    // This process has already used processor time, so a zero means that the kernel does not count
    // energy, not that none was used. A failed read and an absent counter are treated the same
    // way.
    if (!own || !own->energyNanojoules || *own->energyNanojoules == 0) {
        return row(ID::perProcessEnergy, Level::unsupported, Provenance::publicAPI,
                   "The kernel does not populate per-process energy on this computer. CPU time "
                   "and wake-ups (the voluntary context switches of each process's threads, "
                   "/proc/<pid>/task/*/status) are shown instead.");
    }
    return row(ID::perProcessEnergy, Level::partial, Provenance::publicAPI,
               "Kernel-estimated CPU energy per process (proc_pid_rusage ri_energy_nj) for "
               "processes of the current user, shown as average milliwatts. CPU share only, and "
               "not Apple's composite \"Energy Impact\" score; other users' and system processes "
               "are not readable without root.");
}

} // namespace orvane
