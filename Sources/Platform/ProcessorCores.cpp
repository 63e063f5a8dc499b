/*
 * Counts cores from the sysfs topology files and adds the processor count, affinity and load of
 * the running system. processorCores drives the rest: physicalCoresOf walks the CPU folders once
 * without a filter, and once more with the set readCPUList parses when the hybrid device lists its
 * CPUs. A figure that cannot be read stays absent, except the online count, which falls back to 1.
 * Only the sysfs figures follow `sysRoot`; the others come from the live system.
 */
#include "Platform/ProcessorCores.hpp"

#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sched.h>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvane::platform {

namespace {

std::optional<long> readNumber(const std::filesystem::path& file) {
    std::ifstream stream(file);
    long value = 0;
    if (!(stream >> value)) {
        return std::nullopt;
    }
    return value;
}

// A kernel CPU list such as "0-3,8,10-11"; none when it does not parse.
std::optional<std::set<long>> readCPUList(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string text;
    if (!std::getline(stream, text)) {
        return std::nullopt;
    }
    // A set, so "0-3,8" gives 0, 1, 2, 3 and 8, and overlapping ranges count a CPU once. A blank
    // line gives an empty set rather than none.
    std::set<long> cpus;
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    while (cursor < end) {
        long first = 0;
        auto parsed = std::from_chars(cursor, end, first);
        if (parsed.ec != std::errc()) {
            return std::nullopt;
        }
        long last = first;
        cursor = parsed.ptr;
        if (cursor < end && *cursor == '-') {
            // Parsing resumes after the dash; a range that runs backwards, such as "3-1", rejects
            // the whole list.
            parsed = std::from_chars(cursor + 1, end, last);
            if (parsed.ec != std::errc() || last < first) {
                return std::nullopt;
            }
            cursor = parsed.ptr;
        }
        for (long cpu = first; cpu <= last; ++cpu) {
            cpus.insert(cpu);
        }
        if (cursor < end && *cursor == ',') {
            ++cursor;
        } else if (cursor < end) {
            return std::nullopt;
        }
    }
    return cpus;
}

// Distinct (package, core) pairs of the given CPUs, or of every CPU with a topology.
std::optional<int> physicalCoresOf(const std::filesystem::path& cpuRoot,
                                   const std::optional<std::set<long>>& only) {
    // Core ids can repeat in another package, so the pair identifies a core: (0,0) and (1,0) are
    // two cores, while two hardware threads that both report (0,0) are one.
    std::set<std::pair<long, long>> cores;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(cpuRoot, error)) {
        const std::string name = entry.path().filename().string();
        // The folder also holds entries that are no CPU, so what follows "cpu" must be a number:
        // "cpu12" gives 12.
        const auto number = name.starts_with("cpu")
                                ? wholeNumber<long>(std::string_view(name).substr(3))
                                : std::nullopt;
        if (!number) {
            continue;
        }
        const long cpu = *number;
        if (only && only->count(cpu) == 0) {
            continue;
        }
        const auto package = readNumber(entry.path() / "topology" / "physical_package_id");
        const auto core = readNumber(entry.path() / "topology" / "core_id");
        // A CPU with either id unreadable is left out rather than failing the count.
        if (package && core) {
            cores.emplace(*package, *core);
        }
    }
    if (cores.empty()) {
        return std::nullopt;
    }
    return static_cast<int>(cores.size());
}

} // namespace

std::optional<int> allowedProcessors() {
    // Sized for any processor number the kernel may use, not the glibc default of 1024.
    constexpr int possible = 8192;
    const std::size_t size = CPU_ALLOC_SIZE(possible);
    struct Free {
        void operator()(cpu_set_t* set) const { CPU_FREE(set); }
    };
    const std::unique_ptr<cpu_set_t, Free> set(CPU_ALLOC(possible));
    // The size is in bytes, as CPU_ALLOC_SIZE gives it, and the 0 stands for the caller itself.
    if (!set || ::sched_getaffinity(0, size, set.get()) != 0) {
        return std::nullopt;
    }
    const int count = CPU_COUNT_S(size, set.get());
    return count > 0 ? std::optional(count) : std::nullopt;
}

ProcessorCores processorCores(const std::filesystem::path& sysRoot) {
    ProcessorCores result;
    const auto cpuRoot = sysRoot / "devices" / "system" / "cpu";
    result.physicalCores = physicalCoresOf(cpuRoot, std::nullopt);
    if (const auto performance = readCPUList(sysRoot / "devices" / "cpu_core" / "cpus")) {
        result.performanceCores = physicalCoresOf(cpuRoot, performance);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    result.activeProcessors = online > 0 ? static_cast<int>(online) : 1;
    result.allowedProcessors = allowedProcessors();
    if (double load = 0; ::getloadavg(&load, 1) == 1) {
        result.loadAverage = load;
    }
    return result;
}

} // namespace orvane::platform
