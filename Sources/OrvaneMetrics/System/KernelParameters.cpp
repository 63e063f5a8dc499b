/*
 * Answers sysctl-style names by reading small kernel text files under a root folder. Integer and
 * text names are looked up in two fixed tables of reader functions, while the two record names are
 * each handled by their own overload. The processor counts all rest on one grouping of the online
 * processors into performance levels, and the memory figures on one line parser. Each query reads
 * its files again, so nothing is cached between calls, and a file that is missing or does not
 * parse ends as an absent value.
 */
#include "OrvaneMetrics/System/KernelParameters.hpp"

#include "Platform/SystemFiles.hpp"
#include "Platform/Trim.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Files of /proc and /sys are small; anything larger is not what is expected.
constexpr std::size_t fileLimit = 1024 * 1024;

// Asks for the whole file or nothing, because a shortened text could still parse: "0-15" cut to
// "0-1" would look like a valid list of two processors.
std::optional<std::string> readFile(const fs::path& path) {
    return platform::SystemFiles::read(path.string(), {.cap = fileLimit, .wholeOrNothing = true});
}

// Sized, so that the NUL some kernel files end with is one of the blanks.
constexpr std::string_view kernelBlanks(" \t\n\r\0", 5);

// The views returned by the parsers' trimming point into the caller's text, so that text must
// outlive them.
std::string_view trimmed(std::string_view text) {
    return platform::trimmed(text, kernelBlanks);
}

// A processor list such as "0-3,8,10-11" as the set of its numbers.
std::optional<std::set<int>> parseCPUList(std::string_view text) {
    // "0-3,8" is taken item by item: "0-3" adds 0, 1, 2 and 3, then "8" adds itself. A set keeps
    // the numbers in ascending order and drops repeats. Blank text gives an empty set, which is
    // not the same as the absent result for a malformed list.
    std::set<int> cpus;
    text = trimmed(text);
    while (!text.empty()) {
        auto comma = std::min(text.find(','), text.size());
        auto item = text.substr(0, comma);
        // Clamped because the last item has no comma after it; without the clamp the removal would
        // go past the end of the view.
        text.remove_prefix(std::min(comma + 1, text.size()));
        auto dash = item.find('-');
        auto first = platform::wholeNumber<int>(item.substr(0, dash));
        // An item without a dash is a range of one, so "8" runs from 8 to 8.
        auto last = dash == std::string_view::npos
                        ? first
                        : platform::wholeNumber<int>(item.substr(dash + 1));
        // The order matters: once first is known to be at least 0 and last no smaller, the
        // subtraction cannot overflow. The width limit keeps a damaged range from filling memory.
        // One bad item rejects the whole list, as a partial count would be misleading.
        if (!first || !last || *first < 0 || *last < *first || *last - *first > 65536) {
            return std::nullopt;
        }
        for (int cpu = *first; cpu <= *last; ++cpu) {
            cpus.insert(cpu);
        }
    }
    return cpus;
}

// The value of the first "key : value" line of /proc/cpuinfo or /proc/meminfo form.
std::optional<std::string> fieldOf(std::string_view text, std::string_view key) {
    // Keys are compared whole and with case after trimming, so the tab before the colon in
    // /proc/cpuinfo does no harm. Only the first colon splits the line, and later ones stay in the
    // value. A key with nothing after it gives an empty string, not an absent value.
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const auto lineEnd = std::min(text.find('\n', lineStart), text.size());
        auto line = text.substr(lineStart, lineEnd - lineStart);
        // For a last line without a newline this lands one past the end, which ends the loop.
        lineStart = lineEnd + 1;
        auto colon = line.find(':');
        if (colon != std::string_view::npos && trimmed(line.substr(0, colon)) == key) {
            return std::string(trimmed(line.substr(colon + 1)));
        }
    }
    return std::nullopt;
}

// A /proc/meminfo value in bytes ("SwapTotal:  1024 kB").
std::optional<std::uint64_t> meminfoBytes(std::string_view text, std::string_view key) {
    auto value = fieldOf(text, key);
    if (!value) {
        return std::nullopt;
    }
    // A view into the string held by `value`, which therefore has to stay alive until the number
    // is parsed.
    std::string_view number = *value;
    // "1024 kB" loses its three-character suffix and becomes 1024 * 1024 = 1048576 bytes; a number
    // without the suffix is taken as bytes already.
    bool kibibytes = number.ends_with(" kB");
    if (kibibytes) {
        number = trimmed(number.substr(0, number.size() - 3));
    }
    auto parsed = platform::wholeNumber<std::uint64_t>(number);
    std::uint64_t bytes = 0;
    // A product that does not fit in 64 bits counts as no value instead of wrapping round to a
    // small one.
    if (!parsed || __builtin_mul_overflow(*parsed, kibibytes ? 1024u : 1u, &bytes)) {
        return std::nullopt;
    }
    return bytes;
}

// One logical processor. Hardware threads of the same core carry the same `core` text, which is
// what lets them be counted once.
struct Processor {
    int number = 0;
    std::string core; // package and core id; one per physical core
};

// The online processors grouped into performance levels, fastest first.
std::vector<std::vector<Processor>> performanceLevels(const fs::path& root) {
    const fs::path cpuFolder = root / "sys/devices/system/cpu";
    auto onlineText = readFile(cpuFolder / "online");
    auto online = onlineText ? parseCPUList(*onlineText) : std::nullopt;
    // Without the online list there is nothing to group, and the empty result makes every
    // processor count absent rather than 0.
    if (!online || online->empty()) {
        return {};
    }
    auto processor = [&](int number) {
        const fs::path topology = cpuFolder / ("cpu" + std::to_string(number)) / "topology";
        auto package =
            platform::SystemFiles::nonEmptyLine(topology / "physical_package_id").value_or("0");
        // With no core id the processor's own number stands in, so it counts as a core of its own.
        // The package is part of the key because core ids may repeat between packages: "0:1" and
        // "1:1" are two cores.
        auto core = platform::SystemFiles::nonEmptyLine(topology / "core_id")
                        .value_or(std::to_string(number));
        return Processor{number, package + ":" + core};
    };
    // Hybrid x86 parts name their core and atom processors; others give a capacity each.
    auto coreText = readFile(root / "sys/devices/cpu_core/cpus");
    auto atomText = readFile(root / "sys/devices/cpu_atom/cpus");
    // Sorted by descending capacity, so the first group is the fastest. With processors 0-3 at
    // capacity 446 and 4-7 at 1024, level 0 holds 4-7 and level 1 holds 0-3.
    std::map<long, std::vector<Processor>, std::greater<>> byCapacity;
    auto coreCPUs = coreText ? parseCPUList(*coreText) : std::nullopt;
    auto atomCPUs = atomText ? parseCPUList(*atomText) : std::nullopt;
    for (int number : *online) {
        long capacity = 0;
        // Both hybrid lists must be readable; otherwise each processor's own capacity file
        // decides. A processor in neither list gets 0 and falls into the slowest group.
        if (coreCPUs && atomCPUs) {
            capacity = coreCPUs->contains(number) ? 2 : atomCPUs->contains(number) ? 1 : 0;
        } else if (auto value = platform::SystemFiles::nonEmptyLine(
                       cpuFolder / ("cpu" + std::to_string(number)) / "cpu_capacity")) {
            // Processors without a usable capacity share 0, so a machine that publishes none ends
            // up with a single level.
            capacity = platform::wholeNumber<long>(*value).value_or(0);
        }
        byCapacity[capacity].push_back(processor(number));
    }
    std::vector<std::vector<Processor>> levels;
    for (auto& [capacity, processors] : byCapacity) {
        levels.push_back(std::move(processors));
    }
    return levels;
}

// Counts distinct core keys: four processors with the keys "0:0", "0:0", "0:1" and "0:1" make two
// physical cores.
std::int64_t physicalCount(const std::vector<Processor>& processors) {
    std::set<std::string> cores;
    for (const auto& processor : processors) {
        cores.insert(processor.core);
    }
    return static_cast<std::int64_t>(cores.size());
}

using IntegerReader = std::function<std::optional<std::int64_t>(const fs::path&)>;
using StringReader = std::function<std::optional<std::string>(const fs::path&)>;

// Builds the reader for one level, 0 being the fastest. A level the machine does not have is
// absent, so level 1 gives nothing where all processors are alike.
IntegerReader levelCount(std::size_t level, bool physical) {
    return [level, physical](const fs::path& root) -> std::optional<std::int64_t> {
        auto levels = performanceLevels(root);
        if (level >= levels.size()) {
            return std::nullopt;
        }
        return physical ? physicalCount(levels[level])
                        : static_cast<std::int64_t>(levels[level].size());
    };
}

// Built on first use and shared from then on. The readers take the root as an argument and keep no
// state, so one table serves objects with different roots. The transparent comparison allows a
// lookup by string view without building a string.
const std::map<std::string, IntegerReader, std::less<>>& integerReaders() {
    static const std::map<std::string, IntegerReader, std::less<>> readers{
        {"hw.logicalcpu",
         [](const fs::path& root) -> std::optional<std::int64_t> {
             std::int64_t total = 0;
             for (const auto& level : performanceLevels(root)) {
                 total += static_cast<std::int64_t>(level.size());
             }
             return total > 0 ? std::optional(total) : std::nullopt;
         }},
        {"hw.physicalcpu",
         [](const fs::path& root) -> std::optional<std::int64_t> {
             // All levels are pooled before counting, so a core whose threads fell into different
             // levels still counts once.
             std::vector<Processor> all;
             for (auto& level : performanceLevels(root)) {
                 all.insert(all.end(), level.begin(), level.end());
             }
             return all.empty() ? std::nullopt : std::optional(physicalCount(all));
         }},
        {"hw.nperflevels",
         [](const fs::path& root) -> std::optional<std::int64_t> {
             auto levels = performanceLevels(root);
             return levels.empty() ? std::nullopt
                                   : std::optional(static_cast<std::int64_t>(levels.size()));
         }},
        {"hw.perflevel0.logicalcpu", levelCount(0, false)},
        {"hw.perflevel0.physicalcpu", levelCount(0, true)},
        {"hw.perflevel1.logicalcpu", levelCount(1, false)},
        {"hw.perflevel1.physicalcpu", levelCount(1, true)},
        {"hw.memsize",
         [](const fs::path& root) -> std::optional<std::int64_t> {
             auto text = readFile(root / "proc/meminfo");
             auto bytes = text ? meminfoBytes(*text, "MemTotal") : std::nullopt;
             // The sum is unsigned but the answer is signed; a larger value would turn negative in
             // the cast.
             if (!bytes || *bytes > static_cast<std::uint64_t>(INT64_MAX)) {
                 return std::nullopt;
             }
             return static_cast<std::int64_t>(*bytes);
         }},
    };
    return readers;
}

const std::map<std::string, StringReader, std::less<>>& stringReaders() {
    static const std::map<std::string, StringReader, std::less<>> readers{
        {"hw.model",
         [](const fs::path& root) -> std::optional<std::string> {
             // The DMI product name comes first; the device tree is the fallback for machines
             // without one.
             if (auto product =
                     platform::SystemFiles::nonEmptyLine(root / "sys/class/dmi/id/product_name")) {
                 return product;
             }
             return platform::SystemFiles::nonEmptyLine(root / "proc/device-tree/model");
         }},
        {"machdep.cpu.brand_string",
         [](const fs::path& root) -> std::optional<std::string> {
             auto text = readFile(root / "proc/cpuinfo");
             if (!text) {
                 return std::nullopt;
             }
             // Tried in this order, and an empty value moves on to the next key. Case matters
             // here: the x86 line "model : 85" holds a number and must not match "Model".
             for (auto key : {"model name", "Model", "cpu model", "Processor"}) {
                 if (auto value = fieldOf(*text, key); value && !value->empty()) {
                     return value;
                 }
             }
             return std::nullopt;
         }},
        {"kern.osversion",
         [](const fs::path& root) {
             return platform::SystemFiles::nonEmptyLine(root / "proc/sys/kernel/osrelease");
         }},
    };
    return readers;
}

} // namespace

KernelParameters::KernelParameters(std::filesystem::path root) : root_(std::move(root)) {}

// Looks only in the integer table, so a text name such as "hw.model" is absent here. A reader's
// exception is turned into an absent value.
std::optional<std::int64_t> KernelParameters::integer(std::string_view name) const {
    const auto& readers = integerReaders();
    auto found = readers.find(name);
    if (found == readers.end()) {
        return std::nullopt;
    }
    try {
        return found->second(root_);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> KernelParameters::string(std::string_view name) const {
    const auto& readers = stringReaders();
    auto found = readers.find(name);
    if (found == readers.end()) {
        return std::nullopt;
    }
    try {
        return found->second(root_);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The unnamed record argument only selects the overload; the name must still match it.
std::optional<KernelParameters::TimeValue> KernelParameters::value(std::string_view name,
                                                                   TimeValue) const {
    if (name != "kern.boottime") {
        return std::nullopt;
    }
    auto text = readFile(root_ / "proc/stat");
    if (!text) {
        return std::nullopt;
    }
    std::size_t lineStart = 0;
    while (lineStart < text->size()) {
        const auto lineEnd = std::min(text->find('\n', lineStart), text->size());
        std::string_view line(text->data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // The trailing space belongs to the match, and 6 is the length of "btime ". The line
        // "btime 1700000000" gives 1700000000 seconds and 0 microseconds, as the kernel states
        // whole seconds here.
        if (line.starts_with("btime ")) {
            auto seconds = platform::wholeNumber<std::int64_t>(trimmed(line.substr(6)));
            if (!seconds) {
                return std::nullopt;
            }
            return TimeValue{*seconds, 0};
        }
    }
    return std::nullopt;
}

std::optional<KernelParameters::SwapUsage> KernelParameters::value(std::string_view name,
                                                                   SwapUsage) const {
    if (name != "vm.swapusage") {
        return std::nullopt;
    }
    auto text = readFile(root_ / "proc/meminfo");
    if (!text) {
        return std::nullopt;
    }
    auto total = meminfoBytes(*text, "SwapTotal");
    auto free = meminfoBytes(*text, "SwapFree");
    // Free above total would make the unsigned subtraction below wrap to a huge used figure. A
    // total of 0 passes, so a machine without swap gets a record of zeros.
    if (!total || !free || *free > *total) {
        return std::nullopt;
    }
    // Comes from the running system, not from the root folder, so a fixture tree does not change
    // it. sysconf returns -1 on failure, which is stored as 0.
    long page = ::sysconf(_SC_PAGESIZE);
    return SwapUsage{*total, *free, *total - *free,
                     page > 0 ? static_cast<std::uint32_t>(page) : 0u, false};
}

} // namespace orvane
