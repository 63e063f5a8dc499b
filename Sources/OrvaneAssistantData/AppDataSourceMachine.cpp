/*
 * Builds the assistant's answers about processes, the battery, the network and the machine's
 * capabilities. Each answer works on copies: one snapshot taken at the start or the capability
 * report, plus the charge or sampling fact where it is needed. It returns early when there is
 * nothing to report yet, and otherwise shapes the figures with the shared rounding and `missing`
 * helpers. Process and interface lists are cut to fixed lengths, so an answer stays short on a
 * busy machine. The building runs inside guarded(), which turns a throw into an answer.
 */
#include "OrvaneAssistantData/AppDataSource.hpp"
#include "OrvaneAssistantData/Internal/RankedDescending.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace orvane {

namespace {

// Upper bound for the limit a caller may ask for. It has the type of that limit, because std::min
// needs both arguments alike.
constexpr std::int64_t mostProcesses = 25;
// Cuts only the list; the network totals come from the snapshot and still include what is not
// listed.
constexpr std::size_t listedInterfaces = 8;
constexpr std::size_t listedNetworkProcesses = 8;
// Share of the remaining battery time given as its uncertainty.
constexpr double uncertaintyShare = 0.3;

// Ranks by memory, energy or, for any other `sortBy`, processor use. The result holds pointers
// rather than copies, so the process list must outlive it; processMetrics keeps its snapshot for
// that reason.
std::vector<const ProcessSample*> sortedProcesses(const std::vector<ProcessSample>& processes,
                                                  const std::string& sortBy) {
    if (sortBy == "memory") {
        // A process without a memory figure ranks level with one that uses 0 bytes. The two
        // rankings below use -1 instead, which places an unmeasured process after one measured at
        // 0.
        return rankedDescending(processes,
                                [](const ProcessSample& p) { return p.memoryBytes.value_or(0); });
    }
    if (sortBy == "energy") {
        return rankedDescending(
            processes, [](const ProcessSample& p) { return p.powerMilliwatts.value_or(-1); });
    }
    return rankedDescending(processes,
                            [](const ProcessSample& p) { return p.cpuPercent.value_or(-1); });
}

// Absent figures are treated in two ways: processor use and power keep their keys and carry a
// `missing` object with the reason, while memory and processor time are left out altogether. The
// start time is in microseconds since 1970, hence the division: a start of 1,000,000,000 is second
// 1000, and at second 1600.4 the runtime reads 600.
JSONValue processObject(const ProcessSample& process, Date now) {
    JSONValue::Object object{
        {"name", process.name},
        {"pid", process.identity.pid},
        {"user", process.isOwnedByCurrentUser ? "me" : "other"},
        {"cpu_percent", process.cpuPercent
                            ? JSONValue(AppDataSource::rounded(*process.cpuPercent, 1))
                            : AppDataSource::missing("not measurable")},
        {"power_watts", process.powerMilliwatts
                            ? JSONValue(AppDataSource::watts(*process.powerMilliwatts))
                            : AppDataSource::missing("not reported for this process")},
        {"runtime_seconds",
         AppDataSource::rounded(now.secondsSince1970 -
                                    static_cast<double>(process.identity.startTime) / 1'000'000,
                                0)},
    };
    // The application's name is given only when it adds something to the process name.
    if (process.appName != process.name) {
        object["app"] = process.appName;
    }
    if (process.memoryBytes) {
        object["memory_bytes"] = *process.memoryBytes;
    }
    if (process.cpuTimeSeconds) {
        object["cpu_time_seconds"] = AppDataSource::rounded(*process.cpuTimeSeconds, 0);
    }
    return object;
}

// Download plus upload, an absent side counting as 0. networkMetrics uses it both to rank the
// processes and to decide where the list ends.
double networkTotal(const ProcessSample& process) {
    return process.networkRxBytesPerSec.value_or(0) + process.networkTxBytesPerSec.value_or(0);
}

} // namespace

JSONValue AppDataSource::processMetrics(std::int64_t limit, const std::string& sortBy,
                                        std::stop_token) noexcept {
    return guarded([&] {
        const SystemSnapshot snapshot = latest_();
        // Tests the process sample's own time, not the processor interval that networkMetrics
        // tests.
        if (!snapshot.processesSampledAt) {
            return missing("no process sample yet");
        }
        const auto& processes = snapshot.processes;
        const auto order = sortedProcesses(processes, sortBy);
        // Keeps the limit between 1 and 25: 100 gives 25, 10 stays 10, and 0 or -5 gives 1. The
        // lower bound must be applied before the cast, since a negative number would turn into a
        // huge unsigned one.
        const auto wanted =
            static_cast<std::size_t>(std::max<std::int64_t>(1, std::min(limit, mostProcesses)));
        // Never more than there are processes, so the loop stays inside `order`.
        const auto count = std::min(processes.size(), wanted);
        // Read once, so that all runtimes in the answer are measured to the same moment.
        const Date now = clock_();

        JSONValue::Array list;
        list.reserve(count);
        for (std::size_t index = 0; index < count; ++index) {
            list.push_back(processObject(*order[index], now));
        }
        // "process_count" is the number of all sampled processes, which can exceed the length of
        // the list. The interval is taken from the first sample, and only when there is one.
        return JSONValue::object({
            {"sample_interval_seconds",
             processes.empty() ? 0.0 : rounded(processes.front().intervalSeconds, 1)},
            {"sorted_by", sortBy},
            {"cpu_percent_note", "100 = one logical core fully used"},
            {"process_count", processes.size()},
            {"processes", std::move(list)},
        });
    });
}

// Describes the charge state through one overload per alternative. std::visit needs a match for
// each of them, so a new state without an overload here does not compile.
JSONValue AppDataSource::chargeLimit(const ChargeControlState& state) {
    struct Describe {
        JSONValue operator()(const ChargeControlState::Unsupported& unsupported) const {
            return missing(unsupported.reason);
        }
        // Another tool does the limiting here. The answer has no "active" key, because nothing in
        // this state tells whether that tool enforces a limit now.
        JSONValue operator()(const ChargeControlState::Conflict& conflict) const {
            return JSONValue::object({
                {"available", true},
                {"mechanism", "external tool: " + conflict.limiter},
                {"note", "Kestrin's own limiter is off while it is installed"},
            });
        }
        // Shared by the three states below: not installed, needing an update, and installed but
        // not running. They differ for the owner, but in each the assistant is told that no limit
        // is enforced.
        JSONValue notSetUp() const {
            return JSONValue::object({
                {"available", true},
                {"active", false},
                {"note",
                 "supported on this computer but Kestrin's charge service is not set up; no "
                 "limit is enforced"},
            });
        }
        JSONValue operator()(const ChargeControlState::NotInstalled&) const { return notSetUp(); }
        JSONValue operator()(const ChargeControlState::NeedsUpdate&) const { return notSetUp(); }
        JSONValue operator()(const ChargeControlState::InstalledNotRunning&) const {
            return notSetUp();
        }
        JSONValue operator()(const ChargeControlState::Running& running) const {
            // A limit of 0 stands for no limit, so it is reported as inactive and not as a limit
            // of 0 percent.
            if (running.status.limit == 0) {
                return JSONValue::object({{"available", true},
                                          {"active", false},
                                          {"note", "charge service running, no limit set"}});
            }
            return JSONValue::object({
                {"available", true},
                {"active", true},
                {"limit_percent", running.status.limit},
                {"mechanism", running.status.usesBuiltInLimit()
                                  ? "Kestrin charge service (sets the system's own charge limit)"
                                  : "Kestrin charge service (kernel charging inhibit)"},
            });
        }
    };
    return std::visit(Describe{}, state.value);
}

JSONValue AppDataSource::batteryHealth(std::stop_token) noexcept {
    return guarded([&] {
        const SystemSnapshot snapshot = latest_();
        const auto& battery = snapshot.battery;
        // Checked before any figure is read, so a machine without a battery gets one plain answer
        // instead of a list of missing figures.
        if (!battery.isPresent) {
            return batteryAbsent();
        }
        // Figures that go through reading() keep their key even when they cannot be given; the
        // value is then an object with the reason. The charge limit comes from the pushed fact,
        // not from the snapshot, so the two can differ slightly in age.
        JSONValue::Object answer{
            {"present", true},
            {"percent", reading(battery.chargePercent, 0)},
            {"charging", battery.state == ChargingState::charging},
            {"state", rawValue(battery.state)},
            {"power_source", battery.externalPowerConnected ? "adapter" : "battery"},
            {"cycle_count", reading(battery.cycleCount, 0)},
            {"design_capacity_mah", reading(battery.designCapacityMAh, 0)},
            {"full_charge_capacity_mah", reading(battery.fullChargeCapacityMAh, 0)},
            {"health_percent", reading(battery.healthPercent, 0)},
            {"system_reported_max_capacity_percent",
             reading(battery.systemReportedMaxCapacityPercent, 0)},
            {"temperature_c", reading(battery.temperatureCelsius, 1)},
            {"power_watts", reading(battery.batteryPowerWatts, 1)},
            {"time_remaining_minutes", reading(battery.timeRemainingMinutes, 0)},
            {"charge_limit", chargeLimit(chargeState())},
            {"top_energy", topEnergy(snapshot)},
            {"energy_note", "per-app power is the kernel's CPU-energy estimate; display, GPU and "
                            "radios are not attributed"},
        };
        // Added only when there is an estimate to qualify: 90 minutes remaining gives an
        // uncertainty of 27.
        if (const auto remaining = battery.timeRemainingMinutes.value) {
            answer["time_remaining_uncertainty_minutes"] =
                rounded(*remaining * uncertaintyShare, 0);
        }
        if (battery.notChargingReason) {
            answer["not_charging_reason"] = *battery.notChargingReason;
        }
        return JSONValue(std::move(answer));
    });
}

JSONValue AppDataSource::networkMetrics(std::stop_token) noexcept {
    return guarded([&] {
        const SystemSnapshot snapshot = latest_();
        // The negated comparison also catches a NaN interval.
        if (!(snapshot.cpu.intervalSeconds > 0)) {
            return notYetSampled();
        }
        // Read once, so the flag, the note and the process list agree even if update() runs
        // meanwhile.
        const bool perProcess = perProcessNetwork();
        const auto& network = snapshot.network;

        JSONValue::Array interfaces;
        for (const auto& interface : network.interfaces) {
            // Counts the interfaces already listed, not those visited: ones that are down are
            // skipped and take none of the eight places.
            if (interfaces.size() == listedInterfaces) {
                break;
            }
            if (interface.isUp) {
                interfaces.push_back(JSONValue::object({
                    {"name", interface.name},
                    {"download_bytes_per_sec", rounded(interface.rxBytesPerSec, 0)},
                    {"upload_bytes_per_sec", rounded(interface.txBytesPerSec, 0)},
                    {"counted_in_total", interface.countedInTotal},
                }));
            }
        }
        JSONValue::Object answer{
            {"download_bytes_per_sec", rounded(network.rxBytesPerSec, 0)},
            {"upload_bytes_per_sec", rounded(network.txBytesPerSec, 0)},
            {"per_process_available", perProcess},
            {"per_process_note",
             perProcess ? "from the kernel's TCP counters per socket (nettop where installed), "
                          "sampled about every 30 s; UDP is not counted"
                        : "per-process sampling is turned off; only system-wide interface "
                          "counters are measured, they are not attributed to apps"},
            {"interfaces", std::move(interfaces)},
        };
        // With sampling on, the "processes" key is present even if its list is empty; with
        // sampling off it is left out, so no traffic and not measured stay distinct.
        if (perProcess) {
            JSONValue::Array processes;
            for (const auto* process : rankedDescending(snapshot.processes, networkTotal)) {
                // The ranking is descending, so the first process without traffic ends the list:
                // all after it have none either.
                if (processes.size() == listedNetworkProcesses || !(networkTotal(*process) > 0)) {
                    break;
                }
                processes.push_back(JSONValue::object({
                    {"name", process->name},
                    {"download_bytes_per_sec",
                     rounded(process->networkRxBytesPerSec.value_or(0), 0)},
                    {"upload_bytes_per_sec", rounded(process->networkTxBytesPerSec.value_or(0), 0)},
                }));
            }
            answer["processes"] = std::move(processes);
        }
        return JSONValue(std::move(answer));
    });
}

JSONValue AppDataSource::capabilities(std::stop_token) noexcept {
    return guarded([&] {
        // Works on its own copy, so an update() during the loop cannot change the report under it.
        const auto report = capabilityReport();
        if (!report) {
            return missing("capabilities have not been probed yet");
        }
        const auto& hardware = report->hardware;
        JSONValue::Array rows;
        rows.reserve(report->capabilities.size());
        // The rows keep the report's order and are not cut.
        for (const auto& capability : report->capabilities) {
            rows.push_back(JSONValue::object({{"id", rawValue(capability.id)},
                                              {"level", rawValue(capability.level)},
                                              {"detail", capability.detail}}));
        }
        return JSONValue::object({
            {"hardware", JSONValue::object({
                             {"model", hardware.model},
                             {"chip", hardware.chip},
                             {"apple_silicon", hardware.isAppleSilicon},
                             {"logical_cores", hardware.logicalCores},
                             {"memory_bytes", hardware.memoryBytes},
                             {"os_version", hardware.osVersion},
                             {"has_battery", hardware.hasBattery},
                         })},
            {"capabilities", std::move(rows)},
        });
    });
}

} // namespace orvane
