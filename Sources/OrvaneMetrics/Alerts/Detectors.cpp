/*
 * Turns short histories of measurements into alerts. Most detectors either measure the unbroken
 * run of samples at the end that reach a limit, or compare an early sample with the newest one;
 * the disk-space and memory-pressure checks judge a current reading instead. Each returns nothing
 * as soon as a condition fails, and otherwise builds its texts and hands them to one shared helper
 * that adds an identifier and the evidence. No state is kept between calls, so a condition that
 * persists yields a new alert with a new identifier on each call. Histories must be ordered oldest
 * first, because the last element is taken as the present.
 */
#include "OrvaneMetrics/Alerts/Detectors.hpp"

#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneMetrics/Snapshots/ThermalStateLevel.hpp"
#include "Platform/RandomUUID.hpp"

#include <cmath>
#include <fmt/format.h>
#include <initializer_list>
#include <random>

namespace orvane::Detectors {

namespace {

// The newest samples at or above a limit; a sample below it, or not a number, ends the run.
struct TrailingRun {
    // These stay zero when the newest sample already misses the limit. The duration spans from the
    // run's oldest sample to the newest, so a single sample has a duration of 0.
    std::size_t count = 0;
    double duration = 0;
    double average = 0;
    double largest = 0;
};

TrailingRun trailingRun(const History& history, double limit) {
    TrailingRun run;
    double sum = 0;
    for (auto point = history.rbegin(); point != history.rend(); ++point) {
        // The negated comparison also stops at NaN, for which "value < limit" would be false and
        // let it into the sum.
        if (!(point->value >= limit)) {
            break;
        }
        sum += point->value;
        // The first sample is taken as it is, since comparing it with the initial 0 would hide a
        // run of negative values.
        run.largest = run.count == 0 ? point->value : std::max(run.largest, point->value);
        ++run.count;
        // With limit 90 and values 50, 95, 97 at 0, 60 and 120 s, the run has count 2, duration
        // 60, average 96 and largest 97.
        run.duration = history.back().time.secondsSince(point->time);
    }
    if (run.count > 0) {
        run.average = sum / static_cast<double>(run.count);
    }
    return run;
}

// Infinity passes a "value >= limit" test, so the detectors check the figures they print here
// before they build a text.
bool finite(std::initializer_list<double> values) {
    for (const double value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

// Truncated toward zero, plain digits.
std::string whole(double value) {
    // 93.8 becomes "93", so a printed figure may be slightly below the measured one.
    return std::to_string(saturatingInt64(value));
}

// The identifier has the form of a random UUID on both paths.
std::string newIdentifier() {
    if (auto uuid = platform::randomUUID()) {
        return *uuid;
    }
    // Without the kernel's random bytes, a seeded generator still gives distinct alerts.
    std::random_device device;
    // Each draw from the device gives 32 bits; two of them fill the 64-bit seed.
    std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device());
    const auto high = generator();
    const auto low = generator();
    // The literal 4 marks a version 4 UUID. The fourth group keeps 14 random bits and sets the top
    // one, so it begins with 8, 9, A or B: 0xFFFF becomes 0x3FFF and then 0xBFFF.
    return fmt::format("{:08X}-{:04X}-4{:03X}-{:04X}-{:012X}", high >> 32, (high >> 16) & 0xFFFF,
                       high & 0xFFF, ((low >> 48) & 0x3FFF) | 0x8000, low & 0xFFFFFFFFFFFFULL);
}

// Starts the alert with a single evidence entry; a detector that has more to show appends to the
// result.
SystemAlert alert(std::string kind, AlertSeverity severity, std::string title, std::string message,
                  std::string evidenceDetail, std::string source, Date createdAt) {
    return SystemAlert{
        newIdentifier(),    std::move(kind),
        severity,           std::move(title),
        std::move(message), {Evidence{"measurement", std::move(evidenceDetail), std::move(source)}},
        createdAt};
}

// Shared by the detector that writes the title and by runawayProcessName, which cuts it off again.
// Alerts whose title has a different ending no longer yield a name.
constexpr const char* runawayTitleEnding = " has been using a lot of CPU";

} // namespace

// The key goes into the alert's kind, which keeps processes of the same name apart, while the name
// is used for the texts.
std::optional<SystemAlert> runawayCPU(const std::string& processName, const std::string& key,
                                      const History& history, const AlertThresholds& thresholds) {
    const auto run = trailingRun(history, thresholds.runawayCPUPercent);
    // Three samples are needed because two that lie far apart could span the whole time with
    // nothing measured between them. The count also guarantees that history.back() exists below.
    if (run.count < 3 || !(run.duration >= thresholds.runawayCPUSeconds)) {
        return std::nullopt;
    }
    const double minutes = run.duration / 60;
    if (!finite({minutes, run.average, thresholds.runawayCPUPercent})) {
        return std::nullopt;
    }
    return alert("runaway-cpu:" + key, AlertSeverity::warning, processName + runawayTitleEnding,
                 processName + " averaged " + whole(run.average) +
                     " % CPU (100 % = one core) for the last " + whole(minutes) +
                     " minutes. This may be legitimate work (build, export, indexing) or a stuck "
                     "process.",
                 "CPU ≥ " + whole(thresholds.runawayCPUPercent) + " % in " +
                     std::to_string(run.count) + " consecutive samples over " + whole(minutes) +
                     " min, average " + whole(run.average) + " %",
                 "/proc/<pid>/stat", history.back().time);
}

// Judges the whole history, not a trailing run. It must be long enough, have grown enough from end
// to end, and have risen in most steps; the fitted slope serves only the hourly figure in the
// evidence.
std::optional<SystemAlert> memoryGrowth(const std::string& name, const History& history,
                                        const AlertThresholds& thresholds) {
    if (history.size() < 6) {
        return std::nullopt;
    }
    const auto& oldest = history.front();
    const auto& newest = history.back();
    const double span = newest.time.secondsSince(oldest.time);
    if (!(span >= thresholds.memoryGrowthSeconds)) {
        return std::nullopt;
    }
    const double growth = newest.value - oldest.value;
    if (!(growth >= thresholds.memoryGrowthBytes)) {
        return std::nullopt;
    }
    // Equal neighbours count as rising, so a plateau does not speak against growth. Of 20 steps,
    // 17 give 0.85 and pass, while 16 give 0.8 and do not.
    std::size_t rising = 0;
    for (std::size_t index = 1; index < history.size(); ++index) {
        if (history[index].value >= history[index - 1].value) {
            ++rising;
        }
    }
    const double fraction = static_cast<double>(rising) / static_cast<double>(history.size() - 1);
    if (fraction < 0.85) {
        return std::nullopt;
    }
    // A least-squares line through all samples gives the rate, so it does not hang on the two end
    // points alone. Times are taken relative to the oldest sample, which keeps the squared terms
    // small enough for precise sums.
    double meanX = 0, meanY = 0;
    for (const auto& point : history) {
        meanX += point.time.secondsSince(oldest.time);
        meanY += point.value;
    }
    meanX /= static_cast<double>(history.size());
    meanY /= static_cast<double>(history.size());
    double covariance = 0, variance = 0;
    for (const auto& point : history) {
        const double dx = point.time.secondsSince(oldest.time) - meanX;
        covariance += dx * (point.value - meanY);
        variance += dx * dx;
    }
    // The variance is zero when all samples carry the same time; the division would then have no
    // meaning.
    const double slope = variance > 0 ? covariance / variance : 0;
    // The slope is in bytes per second: 1000 becomes 3,600,000 per hour. NaN and a falling line
    // are shown as 0, but an infinite slope remains and is rejected just below.
    const double hourly = std::isnan(slope) || slope < 0 ? 0 : slope * 3600;
    if (!finite({oldest.value, newest.value, span, growth, hourly})) {
        return std::nullopt;
    }
    return alert("memory-growth:" + name, AlertSeverity::info, name + " memory keeps growing",
                 name + " grew from " + Format::bytes(oldest.value) + " to " +
                     Format::bytes(newest.value) + " over " + Format::duration(span) +
                     " without shrinking. This is a leak suspicion, not a diagnosis: some apps "
                     "legitimately hold more memory as they work.",
                 "+" + Format::bytes(growth) + " in " + Format::duration(span) + ", rising in " +
                     whole(fraction * 100) + " % of samples, ≈ " + Format::bytes(hourly) + "/hour",
                 "phys_footprint", newest.time);
}

std::optional<SystemAlert> memoryPressureChange(MemoryPressureLevel previous,
                                                const MemorySnapshot& current, Date at) {
    const auto level = current.pressure;
    // Only a step upward counts, so the caller must pass the level seen before; lasting or easing
    // pressure gives nothing. The comparison relies on the raw values growing with severity.
    if (level == MemoryPressureLevel::unknown || level == MemoryPressureLevel::normal ||
        rawValue(previous) >= rawValue(level)) {
        return std::nullopt;
    }
    const bool critical = level == MemoryPressureLevel::critical;
    auto result = alert(
        "memory-pressure", critical ? AlertSeverity::critical : AlertSeverity::warning,
        critical ? "Memory pressure is critical" : "Memory pressure is elevated",
        std::string("The kernel reports ") + (critical ? "critical" : "warning") +
            " memory pressure: apps need more memory than is comfortably available, so the system "
            "is "
            "compressing and swapping. (Cached files and occupied swap alone would not trigger "
            "this.)",
        "pressure level " + std::string(label(previous)) + " → " + std::string(label(level)),
        "/proc/pressure/memory", at);
    // The second entry breaks memory use down by kind, next to the level change that caused the
    // alert.
    result.evidence.push_back(Evidence{"measurement",
                                       "app " + Format::bytes(current.appBytes) + ", wired " +
                                           Format::bytes(current.wiredBytes) + ", compressed " +
                                           Format::bytes(current.compressedBytes) + ", swap used " +
                                           Format::bytes(current.swapUsedBytes),
                                       "/proc/meminfo"});
    return result;
}

std::optional<SystemAlert> sustainedThermal(const History& history,
                                            const AlertThresholds& thresholds) {
    // The samples are thermal levels as numbers, and 2 is the serious level named in the evidence.
    const auto run = trailingRun(history, 2);
    // The count is tested separately because a time limit of 0 would let an empty run through, and
    // history.back() on an empty history is undefined.
    if (run.count == 0 || !(run.duration >= thresholds.thermalSustainedSeconds) ||
        !finite({run.duration})) {
        return std::nullopt;
    }
    // The worst level of the run decides text and severity, so one critical sample makes the alert
    // critical even if the newest is serious. A number that maps to no level is treated as
    // serious.
    const auto level =
        thermalStateLevel(saturatingInt64(run.largest)).value_or(ThermalStateLevel::serious);
    const auto duration = Format::duration(run.duration);
    return alert(
        "thermal-sustained",
        level == ThermalStateLevel::critical ? AlertSeverity::critical : AlertSeverity::warning,
        "Sustained thermal pressure",
        "The system has reported thermal state \"" + std::string(label(level)) + "\" for " +
            duration + ". Performance is being reduced to shed heat.",
        "thermal state ≥ Serious for " + duration, "/sys/class/thermal", history.back().time);
}

std::optional<SystemAlert> diskLow(const VolumeInfo& volume, const AlertThresholds& thresholds,
                                   Date at) {
    // A volume without capacity would lead to a division by zero, and the limit is used in both
    // comparisons below.
    if (volume.totalBytes == 0 || !std::isfinite(thresholds.diskLowPercent)) {
        return std::nullopt;
    }
    // Both counts are converted first, as dividing integers would drop the fraction.
    const double free =
        static_cast<double>(volume.availableBytes) / static_cast<double>(volume.totalBytes) * 100;
    if (free >= thresholds.diskLowPercent) {
        return std::nullopt;
    }
    // Below half the limit the alert is critical: with a limit of 10, 8 % free is a warning and 4
    // % critical, while exactly 5 % is still a warning. The mount point in the kind keeps volumes
    // apart.
    return alert("disk-low:" + volume.mountPoint,
                 free < thresholds.diskLowPercent / 2 ? AlertSeverity::critical
                                                      : AlertSeverity::warning,
                 volume.name + " is running low on space",
                 Format::bytes(volume.availableBytes) + " free of " +
                     Format::bytes(volume.totalBytes) + " (" + Format::percent(free, 1) + ").",
                 "available " + std::to_string(volume.availableBytes) + " B, total " +
                     std::to_string(volume.totalBytes) + " B",
                 "statvfs", at);
}

std::optional<SystemAlert> diskGrowth(const std::string& volumeName, const History& history,
                                      const AlertThresholds& thresholds) {
    if (history.empty()) {
        return std::nullopt;
    }
    const auto& newest = history.back();
    const TimedValue* first = nullptr;
    // Going forward from the oldest, the first sample at most an hour old gives the longest span
    // within the last hour.
    for (const auto& point : history) {
        if (newest.time.secondsSince(point.time) <= 3600) {
            first = &point;
            break;
        }
    }
    if (first == nullptr) {
        return std::nullopt;
    }
    const double span = newest.time.secondsSince(first->time);
    // Shorter spans are ignored, because dividing by a few minutes would turn a small write into a
    // huge hourly rate.
    if (!(span >= 600)) {
        return std::nullopt;
    }
    const double growth = newest.value - first->value;
    const double rate = growth / (span / 3600);
    // The growth itself must also reach a quarter of the hourly limit, which matters for spans
    // under 15 minutes. With a limit of 5 GB, 1 GB in 600 s is a rate of 6 GB/hour but stays below
    // 1.25 GB and gives nothing.
    if (!(rate >= thresholds.diskGrowthBytesPerHour) ||
        !(growth >= 0.25 * thresholds.diskGrowthBytesPerHour) ||
        !finite({growth, span, first->value, newest.value})) {
        return std::nullopt;
    }
    return alert("disk-growth", AlertSeverity::info, "Disk usage is growing quickly",
                 volumeName + " gained " + Format::bytes(growth) + " in the last " +
                     Format::duration(span) + ". A storage scan can show where it went.",
                 "used " + Format::bytes(first->value) + " → " + Format::bytes(newest.value),
                 "volume capacity history", newest.time);
}

std::optional<SystemAlert> highPower(const History& history, const AlertThresholds& thresholds) {
    const auto run = trailingRun(history, thresholds.highPowerWatts);
    // Like the CPU detector, this needs three samples as well as the time, and any sample below
    // the limit starts the count anew.
    if (run.count < 3 || !(run.duration >= thresholds.highPowerSeconds) ||
        !finite({run.average, run.duration})) {
        return std::nullopt;
    }
    return alert("high-power", AlertSeverity::info, "High power draw",
                 fmt::format("The system has drawn about {:.0f} W for {}.", run.average,
                             Format::duration(run.duration)),
                 fmt::format("average {:.1f} W over {} samples", run.average, run.count),
                 "power telemetry", history.back().time);
}

// Compares just the two ends of the history, so a charge in between lowers the measured drop
// without being noticed.
std::optional<SystemAlert> batteryDrain(const History& history, const AlertThresholds& thresholds) {
    if (history.empty()) {
        return std::nullopt;
    }
    const auto& oldest = history.front();
    const auto& newest = history.back();
    const double span = newest.time.secondsSince(oldest.time);
    if (!(span >= 600)) {
        return std::nullopt;
    }
    const double drop = oldest.value - newest.value;
    // A drop under three points gives nothing, however fast it was. It also keeps the rate above
    // zero for the division 100 / rate.
    if (!(drop >= 3)) {
        return std::nullopt;
    }
    // From 80 to 74 in 720 s is 6 points in 0.2 hours, a rate of 30 per hour; a full charge would
    // last about 3.3 hours.
    const double rate = drop / (span / 3600);
    if (!(rate >= thresholds.batteryDrainPercentPerHour) ||
        !finite({oldest.value, newest.value, span, rate, 100 / rate})) {
        return std::nullopt;
    }
    const auto duration = Format::duration(span);
    return alert("battery-drain", AlertSeverity::warning, "Battery is draining fast",
                 fmt::format("Charge fell from {:.0f} % to {:.0f} % in {} (≈ {:.0f} %/hour). At "
                             "this rate a full charge lasts about {:.1f} hours.",
                             oldest.value, newest.value, duration, rate, 100 / rate),
                 fmt::format("\u2212{:.0f} % in {}", drop, duration), "/sys/class/power_supply",
                 newest.time);
}

std::optional<SystemAlert> swapThrash(const History& history, const AlertThresholds& thresholds) {
    const auto run = trailingRun(history, thresholds.swapOutBytesPerSec);
    // The limit is checked for being finite too, because the evidence prints it beside the
    // measured average.
    if (run.count < 3 || !(run.duration >= thresholds.swapSustainedSeconds) ||
        !finite({run.average, run.duration, thresholds.swapOutBytesPerSec})) {
        return std::nullopt;
    }
    return alert("swap-activity", AlertSeverity::warning, "Heavy swapping",
                 "The system has been writing about " + Format::bytes(run.average) + "/s" +
                     " to swap for " + Format::duration(run.duration) +
                     ". Sustained swap activity slows everything down; a large but idle swap "
                     "file would not.",
                 "swap-out ≥ " + Format::bytes(thresholds.swapOutBytesPerSec) + "/s" + " in " +
                     std::to_string(run.count) + " consecutive samples",
                 "/proc/vmstat pswpout", history.back().time);
}

// Reads the name back from the title, since the kind holds the key instead.
std::optional<std::string> runawayProcessName(const SystemAlert& alert) {
    const std::string ending = runawayTitleEnding;
    // Searching backwards from position 0 can match at the very start only, which makes it a
    // prefix test. A title no longer than the ending has no name in front and gives nothing.
    if (alert.kind.rfind("runaway-cpu:", 0) != 0 || alert.title.size() <= ending.size() ||
        alert.title.compare(alert.title.size() - ending.size(), ending.size(), ending) != 0) {
        return std::nullopt;
    }
    // "make has been using a lot of CPU" gives "make", as the ending includes its leading space.
    return alert.title.substr(0, alert.title.size() - ending.size());
}

} // namespace orvane::Detectors
