#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/NativeCleanup/DockerUsage.hpp"
#include "OrvaneStorage/Tools/ToolRunner.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// What Docker and the simulator tool say of the space they hold, which no folder scan can
// judge. Stateless; nothing throws: a failure is a record with `available` false and a
// reason, a skipped row, or nothing. Each call blocks until its tool answers or its
// time-out passes (15 seconds for Docker, 20 for the simulator tool, plus the runner's
// grace periods).
namespace orvane::ExternalStorageExaminer {

struct SimulatorSummary {
    bool available = false;
    // Every simulator device listed.
    std::int64_t deviceCount = 0;
    // Those marked unavailable.
    std::int64_t unavailableDevices = 0;
    // Why not, when not available.
    std::optional<std::string> reason;

    friend bool operator==(const SimulatorSummary&, const SimulatorSummary&) = default;
};

// Keys equal the field names; "reason" is left out when absent.
JSONValue toJSON(const SimulatorSummary& summary);
SimulatorSummary fromJSON(const JSONValue& json, std::type_identity<SimulatorSummary>);

// Docker's disk usage through the "docker" tool of the tool folders.
DockerUsage dockerUsage();
DockerUsage dockerUsage(const ToolRunner& tools);

// One row per readable line of "docker system df --format '{{json .}}'"; other lines are
// left out.
std::vector<DockerUsageRow> parseDockerDF(std::string_view output);

// A size as Docker prints it ("2.4GB", "512kB", "1.2GB (50%)") in bytes, decimal units;
// nothing for an unknown unit, no leading number, or a figure beyond the 64-bit range.
std::optional<std::int64_t> parseSize(std::string_view text);

// The simulator devices through "/usr/bin/xcrun" (absent on this system, which then
// answers that the simulator tool is not available).
SimulatorSummary simulators();
SimulatorSummary simulators(const ToolRunner& tools, const std::string& xcrun);

SimulatorSummary parseSimctl(std::string_view output);

} // namespace orvane::ExternalStorageExaminer
