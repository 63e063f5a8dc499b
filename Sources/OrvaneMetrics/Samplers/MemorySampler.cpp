/*
 * Builds a memory snapshot from the kernel's meminfo, memory pressure and vmstat files. The sizes
 * and the pressure level come from the current files alone, while the swap rates compare the
 * counters with those of the previous call. That remembered state is touched under the lock, after
 * the files have been read. A call without a total returns early and leaves it as it was, so the
 * next good call measures over the longer interval.
 */
#include "OrvaneMetrics/Samplers/MemorySampler.hpp"

#include "Platform/SystemFiles.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <map>
#include <unistd.h>
#include <utility>

namespace orvane {

namespace {

// "Name:   1234 kB" lines as bytes; a line without "kB" is a plain count.
std::map<std::string, std::uint64_t, std::less<>> meminfo(const std::string& content) {
    std::map<std::string, std::uint64_t, std::less<>> values;
    for (const auto line : platform::SystemFiles::lines(content)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const auto fields = platform::SystemFiles::fields(line.substr(colon + 1));
        if (fields.empty()) {
            continue;
        }
        const auto number = platform::SystemFiles::parseUnsigned(fields[0]);
        if (!number) {
            continue;
        }
        const bool kilobytes = fields.size() > 1 && fields[1] == "kB";
        // The product would overflow, so the line is dropped and its value counts as missing.
        if (kilobytes && *number > UINT64_MAX / 1024) {
            continue;
        }
        // Of a name listed twice the first value stays, as emplace does not overwrite.
        values.emplace(std::string(line.substr(0, colon)), kilobytes ? *number * 1024 : *number);
    }
    return values;
}

// A missing name reads as 0: without "Zswap" there are no compressed bytes and no ratio is
// computed.
std::uint64_t valueOf(const std::map<std::string, std::uint64_t, std::less<>>& values,
                      std::string_view key) {
    const auto found = values.find(key);
    return found == values.end() ? 0 : found->second;
}

// "some avg10=1.00 ..." and "full avg10=0.00 ...": the ten-second averages by line kind.
std::optional<double> averageOfTen(std::string_view content, std::string_view kind) {
    for (const auto line : platform::SystemFiles::lines(content)) {
        const auto fields = platform::SystemFiles::fields(line);
        if (fields.size() < 2 || fields[0] != kind || fields[1].substr(0, 6) != "avg10=") {
            continue;
        }
        const auto text = fields[1].substr(6);
        if (const auto value = platform::wholeNumber<double>(text)) {
            return value;
        }
    }
    return std::nullopt;
}

// Stops at the largest value instead of wrapping to a small one. The test subtracts first, which
// cannot underflow because the sum never exceeds the maximum.
std::uint64_t saturatingSum(std::initializer_list<std::uint64_t> values) {
    std::uint64_t sum = 0;
    for (const auto value : values) {
        sum = value > UINT64_MAX - sum ? UINT64_MAX : sum + value;
    }
    return sum;
}

} // namespace

MemorySampler::MemorySampler(std::string root, std::uint64_t pageSize)
    : root_(std::move(root)), pageSize_(pageSize) {}

std::uint64_t MemorySampler::systemPageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    // A failed call returns -1, which as an unsigned number would be a huge page size.
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
}

MemoryPressureLevel MemorySampler::readPressure(const std::string& root) {
    const auto content =
        platform::SystemFiles::read(platform::SystemFiles::under(root, "/proc/pressure/memory"));
    if (!content) {
        return MemoryPressureLevel::unknown;
    }
    const auto some = averageOfTen(*content, "some");
    const auto full = averageOfTen(*content, "full");
    // The "some" line is required; a "full" line alone does not give a level.
    if (!some) {
        return MemoryPressureLevel::unknown;
    }
    // The stricter test comes first: some 25 with full 12 is critical, some 25 with full 3 a
    // warning. Both figures are percentages of time stalled.
    if (full && *full >= 10) {
        return MemoryPressureLevel::critical;
    }
    if (*some >= 10) {
        return MemoryPressureLevel::warning;
    }
    return MemoryPressureLevel::normal;
}

MemorySnapshot MemorySampler::sample(Date now) {
    const auto content =
        platform::SystemFiles::read(platform::SystemFiles::under(root_, "/proc/meminfo"));
    const auto values = content ? meminfo(*content) : decltype(meminfo("")){};
    // Without a total the other sizes can't be put in proportion, so an empty snapshot is
    // returned.
    if (!values.contains("MemTotal")) {
        return MemorySnapshot{};
    }
    MemorySnapshot snapshot;
    snapshot.totalBytes = valueOf(values, "MemTotal");
    snapshot.appBytes = valueOf(values, "AnonPages");
    snapshot.wiredBytes =
        saturatingSum({valueOf(values, "Unevictable"), valueOf(values, "KernelStack"),
                       valueOf(values, "PageTables"), valueOf(values, "SUnreclaim")});
    snapshot.compressedBytes = valueOf(values, "Zswap");
    // The kernel counts shared memory in "Cached", though it can't be dropped like file pages. 8
    // GiB cached with 1 GiB shared adds 7 GiB; the comparison prevents a wrap below zero.
    const auto cached = valueOf(values, "Cached");
    const auto shared = valueOf(values, "Shmem");
    snapshot.cachedBytes =
        saturatingSum({valueOf(values, "Buffers"), cached > shared ? cached - shared : 0,
                       valueOf(values, "SReclaimable")});
    snapshot.freeBytes = valueOf(values, "MemFree");
    // The parts come from counters that can overlap, as locked anonymous pages do, so their sum is
    // held to the total.
    snapshot.usedBytes =
        std::min(saturatingSum({snapshot.appBytes, snapshot.wiredBytes, snapshot.compressedBytes}),
                 snapshot.totalBytes);
    // Original size over stored size: 300 MB kept in 100 MB gives 3. The test avoids dividing by
    // 0.
    if (snapshot.compressedBytes > 0) {
        snapshot.compressionRatio = static_cast<double>(valueOf(values, "Zswapped")) /
                                    static_cast<double>(snapshot.compressedBytes);
    }
    snapshot.pressure = readPressure(root_);
    const auto swapTotal = valueOf(values, "SwapTotal");
    const auto swapFree = valueOf(values, "SwapFree");
    snapshot.swapTotalBytes = swapTotal;
    snapshot.swapUsedBytes = swapTotal > swapFree ? swapTotal - swapFree : 0;

    // Left absent when the file or line can't be read, so that a missing counter is not mistaken
    // for 0 and followed by a jump.
    std::optional<std::uint64_t> swapIns;
    std::optional<std::uint64_t> swapOuts;
    if (const auto vmstat =
            platform::SystemFiles::read(platform::SystemFiles::under(root_, "/proc/vmstat"))) {
        for (const auto line : platform::SystemFiles::lines(*vmstat)) {
            const auto fields = platform::SystemFiles::fields(line);
            if (fields.size() == 2 && fields[0] == "pswpin") {
                swapIns = platform::SystemFiles::parseUnsigned(fields[1]);
            } else if (fields.size() == 2 && fields[0] == "pswpout") {
                swapOuts = platform::SystemFiles::parseUnsigned(fields[1]);
            }
        }
    }

    std::lock_guard guard(lock_);
    // The first call has no earlier time and reports an interval of 0, hence rates of 0.
    const double interval = prevTime_ ? now.secondsSince(*prevTime_) : 0;
    const auto pageRate = [&](const std::optional<std::uint64_t>& previous,
                              const std::optional<std::uint64_t>& current) {
        // Written as a negation so that a negative or NaN interval is refused as well. A counter
        // that went down, as after a reset, also gives 0 rather than a wrapped difference.
        if (!previous || !current || !(interval > 0.05) || *current < *previous) {
            return 0.0;
        }
        // The counters are in pages: 256 pages in 2 seconds at 4096 bytes are 524,288 bytes per
        // second.
        return static_cast<double>(*current - *previous) / interval *
               static_cast<double>(pageSize_);
    };
    snapshot.swapInBytesPerSec = pageRate(prevSwapIns_, swapIns);
    snapshot.swapOutBytesPerSec = pageRate(prevSwapOuts_, swapOuts);
    // Stored after both rates were computed, absent values included; a counter that was missing
    // once needs two further readings before it gives a rate.
    prevSwapIns_ = swapIns;
    prevSwapOuts_ = swapOuts;
    prevTime_ = now;
    snapshot.intervalSeconds = interval;
    return snapshot;
}

} // namespace orvane
