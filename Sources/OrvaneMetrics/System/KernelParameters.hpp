// Runs here on /proc, /sys and sysconf, answering the BSD sysctl names its callers ask for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// Kernel values by their sysctl names, read from what this system has instead: /proc,
// /sys (with DMI) and sysconf, under a root folder so that tests can give a fixture tree.
// One table maps each name to its reader; a name without a source here is absent, never a
// made-up value. Never throws: every failure is an absent result.
//
// Names served: "hw.logicalcpu", "hw.physicalcpu", "hw.nperflevels",
// "hw.perflevel0.logicalcpu", "hw.perflevel0.physicalcpu", "hw.perflevel1.logicalcpu",
// "hw.perflevel1.physicalcpu", "hw.memsize" (integers); "hw.model",
// "machdep.cpu.brand_string", "kern.osversion" (texts); "kern.boottime" and
// "vm.swapusage" (records). Performance levels are the groups of processors by capacity,
// fastest first ("cpu_capacity", or the hybrid core and atom groups); a machine with one
// kind of processor has one level.
class KernelParameters {
public:
    // The time record of "kern.boottime".
    struct TimeValue {
        std::int64_t seconds = 0;
        std::int64_t microseconds = 0;
        friend bool operator==(const TimeValue&, const TimeValue&) = default;
    };
    // The swap record of "vm.swapusage", in bytes.
    struct SwapUsage {
        std::uint64_t total = 0;
        std::uint64_t available = 0;
        std::uint64_t used = 0;
        std::uint32_t pageSize = 0;
        bool encrypted = false;
        friend bool operator==(const SwapUsage&, const SwapUsage&) = default;
    };

    explicit KernelParameters(std::filesystem::path root = "/");

    // The integer value of `name` (the value called int elsewhere).
    std::optional<std::int64_t> integer(std::string_view name) const;
    std::optional<std::string> string(std::string_view name) const;
    // The record value of `name`; `initial` stands for the record's type only.
    std::optional<TimeValue> value(std::string_view name, TimeValue initial) const;
    std::optional<SwapUsage> value(std::string_view name, SwapUsage initial) const;

private:
    std::filesystem::path root_;
};

} // namespace orvane
