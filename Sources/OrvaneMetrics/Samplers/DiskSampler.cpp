/*
 * Lists the mounted volumes with their space and measures disk throughput from the kernel's
 * cumulative sector counts. volumes() and ioCounters() read everything afresh and keep no state.
 * sample() combines them under the lock: it reuses the volume list for a while, reads the counters
 * on each call, and derives rates from the difference to the counters it stored before. The first
 * call that finds counters therefore has totals but no rates.
 */
#include "OrvaneMetrics/Samplers/DiskSampler.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/SystemFiles.hpp"
#include "Platform/VolumeSpace.hpp"

#include <filesystem>
#include <set>
#include <sys/statvfs.h>
#include <utility>

namespace orvane {

namespace {

// How long sample() reuses the volume list before walking the mounts again; the byte counters do
// not wait for it.
constexpr double volumeListSeconds = 15;

// The kernel writes space, tab, newline and backslash in mount fields as "\ooo".
std::string unescapedOctal(std::string_view text) {
    std::string result;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // The first digit stops at 3 so that the value fits a byte (\377 is 255). "\040" gives 0 *
        // 64 + 4 * 8 + 0 = 32, a space; anything that does not match is copied unchanged.
        if (text[index] == '\\' && index + 3 < text.size() && text[index + 1] >= '0' &&
            text[index + 1] <= '3' && text[index + 2] >= '0' && text[index + 2] <= '7' &&
            text[index + 3] >= '0' && text[index + 3] <= '7') {
            result.push_back(static_cast<char>((text[index + 1] - '0') * 64 +
                                               (text[index + 2] - '0') * 8 +
                                               (text[index + 3] - '0')));
            // Skips the three digits; the loop's own step passes the backslash.
            index += 3;
        } else {
            result.push_back(text[index]);
        }
    }
    return result;
}

// udev names labels with "\xHH" for bytes that are not safe in a file name.
std::string unescapedHex(std::string_view text) {
    std::string result;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\\' && index + 3 < text.size() && text[index + 1] == 'x') {
            const auto value =
                platform::SystemFiles::parseUnsigned("0x" + std::string(text.substr(index + 2, 2)));
            // When the two characters are not a number, the backslash is kept as it stands and
            // scanning goes on after it.
            if (value) {
                result.push_back(static_cast<char>(*value));
                index += 3;
                continue;
            }
        }
        result.push_back(text[index]);
    }
    return result;
}

using PathUtil::lastComponent;

// The file-system label udev published for the device, if any.
std::optional<std::string> label(const std::string& root, const std::string& source) {
    // The folder holds links named after labels, so the search runs backwards: a link to
    // "../../sda1" matches the source "/dev/sda1" by its last component. The first match wins.
    const auto folder = platform::SystemFiles::under(root, "/dev/disk/by-label");
    const auto device = lastComponent(source);
    for (const auto& name : platform::SystemFiles::entries(folder)) {
        std::error_code error;
        // The error code form does not throw for a failed read, so an entry that is no link is
        // passed over.
        const auto target = std::filesystem::read_symlink(folder + "/" + name, error);
        if (!error && target.filename() == device) {
            return unescapedHex(name);
        }
    }
    return std::nullopt;
}

struct DeviceKind {
    bool isInternal = true;
    bool isRemovable = false;
};

// From the block device's sysfs entry ("/sys/dev/block/MAJ:MIN"): a partition asks its disk.
DeviceKind deviceKind(const std::string& root, std::string_view majorMinor) {
    const auto entry =
        platform::SystemFiles::under(root, "/sys/dev/block/") + std::string(majorMinor);
    auto removable = platform::SystemFiles::unsignedNumber(entry + "/removable");
    if (!removable) {
        // The entry is a link into the device tree, so ".." resolves to the parent of the
        // partition's own folder, which is the disk.
        removable = platform::SystemFiles::unsignedNumber(entry + "/../removable");
    }
    DeviceKind kind;
    kind.isRemovable = removable.value_or(0) == 1;
    std::error_code error;
    const auto real = std::filesystem::canonical(entry, error).string();
    // A disk counts as external when it is removable or its resolved device path runs through a
    // USB bus. If the path cannot be resolved, a disk not marked removable counts as internal.
    kind.isInternal = !kind.isRemovable && (error || real.find("/usb") == std::string::npos);
    return kind;
}

} // namespace

DiskSampler::DiskSampler(std::string root) : root_(std::move(root)) {}

std::vector<VolumeInfo> DiskSampler::volumes(const std::string& root) {
    std::vector<VolumeInfo> result;
    const auto content =
        platform::SystemFiles::read(platform::SystemFiles::under(root, "/proc/self/mountinfo"));
    if (!content) {
        return result;
    }
    std::set<std::string> seen;
    for (const auto line : platform::SystemFiles::lines(*content)) {
        // "id parent MAJ:MIN root mountpoint options [optional...] - fstype source superopts"
        const auto fields = platform::SystemFiles::fields(line);
        // Six fixed fields come first, then a varying number of optional ones, so the "-" has to
        // be searched for. In "40 28 8:1 / /data rw shared:5 - ext4 /dev/sda1 rw" it is field 7,
        // the file system field 8 and the source field 9.
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") {
            ++separator;
        }
        if (fields.size() < 5 || separator + 2 >= fields.size()) {
            continue;
        }
        const auto mountPoint = unescapedOctal(fields[4]);
        const auto fileSystem = std::string(fields[separator + 1]);
        const auto source = unescapedOctal(fields[separator + 2]);
        // Package images are mounted read-only and always full; they are not volumes to watch.
        const bool onDevice = source.rfind("/dev/", 0) == 0 || fileSystem == "zfs";
        // The insert stands last so that only mounts that pass the other tests claim their mount
        // point; a later line for the same mount point is then dropped.
        if (!onDevice || fileSystem == "squashfs" || !seen.insert(mountPoint).second) {
            continue;
        }
        struct statvfs status {};
        // A volume that cannot be queried is left out without ending the list, and so is one that
        // reports no space at all.
        if (::statvfs(platform::SystemFiles::under(root, mountPoint).c_str(), &status) != 0) {
            continue;
        }
        const platform::VolumeSpace space = platform::VolumeSpace::of(status);
        if (space.total == 0) {
            continue;
        }
        const auto total = static_cast<std::uint64_t>(space.total);
        const auto available = static_cast<std::uint64_t>(space.available);
        const auto kind = deviceKind(root, fields[2]);
        VolumeInfo volume;
        volume.mountPoint = mountPoint;
        // An unlabelled volume is named after the last component of its mount point.
        volume.name = label(root, source).value_or(lastComponent(mountPoint));
        volume.fileSystem = fileSystem;
        volume.totalBytes = total;
        volume.availableBytes = available;
        // Nothing here is purged on demand, so the important-use space is the free space.
        volume.availableForImportantBytes = available;
        volume.purgeableEstimateBytes = 0;
        volume.reservedBytes = static_cast<std::uint64_t>(space.reserved);
        volume.isInternal = kind.isInternal;
        volume.isRemovable = kind.isRemovable;
        volume.isRoot = mountPoint == "/";
        result.push_back(std::move(volume));
    }
    return result;
}

// Sums the bytes read and written by all counted disks since their counters began. Absent both
// when the file cannot be read and when no disk qualifies.
std::optional<DiskSampler::IOCounters> DiskSampler::ioCounters(const std::string& root) {
    const auto content =
        platform::SystemFiles::read(platform::SystemFiles::under(root, "/proc/diskstats"));
    if (!content) {
        return std::nullopt;
    }
    constexpr std::uint64_t sectorBytes = 512;
    std::optional<IOCounters> sums;
    for (const auto line : platform::SystemFiles::lines(*content)) {
        // "major minor name reads merged sectorsRead msRead writes merged sectorsWritten ..."
        const auto fields = platform::SystemFiles::fields(line);
        if (fields.size() < 10) {
            continue;
        }
        const std::string name(fields[2]);
        // Only disks backed by hardware: partitions, loop and mapped devices would count the
        // same bytes again.
        if (name.find('/') != std::string::npos ||
            !platform::SystemFiles::exists(platform::SystemFiles::under(root, "/sys/block/") +
                                           name + "/device")) {
            continue;
        }
        const auto read = platform::SystemFiles::parseUnsigned(fields[5]);
        const auto written = platform::SystemFiles::parseUnsigned(fields[9]);
        // Tested before multiplying, because the product would wrap around in 64 bits; such a disk
        // is skipped and the others still count.
        if (!read || !written || *read > UINT64_MAX / sectorBytes ||
            *written > UINT64_MAX / sectorBytes) {
            continue;
        }
        // Created at the first counted disk, so that idle disks give sums of 0 while no disks at
        // all give nothing.
        if (!sums) {
            sums = IOCounters{};
        }
        // 2048 sectors are 2048 * 512 = 1,048,576 bytes.
        sums->read += *read * sectorBytes;
        sums->written += *written * sectorBytes;
    }
    return sums;
}

DiskSnapshot DiskSampler::sample(Date now) {
    // Held for the whole call, so the cached list and the previous counters change together with
    // the readings they came from.
    std::lock_guard guard(lock_);
    if (!volumesAt_ || now.secondsSince(*volumesAt_) > volumeListSeconds) {
        cachedVolumes_ = volumes(root_);
        volumesAt_ = now;
    }
    const auto counters = ioCounters(root_);
    // Returns without touching `prev_`, so the next successful sample averages over the whole gap.
    if (!counters) {
        const auto unavailable = [] {
            return Reading::unavailable("No block storage statistics in the IORegistry", "B/s",
                                        Provenance::ioRegistry);
        };
        return DiskSnapshot{cachedVolumes_, unavailable(), unavailable(), 0, 0};
    }
    DiskSnapshot snapshot{cachedVolumes_,
                          Reading::unavailable("Needs two samples", "B/s", Provenance::ioRegistry),
                          Reading::unavailable("Needs two samples", "B/s", Provenance::ioRegistry),
                          counters->read, counters->written};
    if (prev_) {
        const double interval = now.secondsSince(prev_->time);
        // The difference is unsigned, so a sum that fell, as when a disk is removed, must not be
        // subtracted. In that case, or after too short an interval, both rates stay unavailable.
        if (interval > 0.05 && counters->read >= prev_->read &&
            counters->written >= prev_->written) {
            // From 4,000,000 to 10,000,000 bytes in 2 s is 3,000,000 B/s.
            snapshot.readBytesPerSec =
                Reading(static_cast<double>(counters->read - prev_->read) / interval, "B/s",
                        Provenance::ioRegistry, MetricStatus::ok(), now);
            snapshot.writeBytesPerSec =
                Reading(static_cast<double>(counters->written - prev_->written) / interval, "B/s",
                        Provenance::ioRegistry, MetricStatus::ok(), now);
        }
    }
    // Replaced even when no rate came out, so that after a drop the next call compares with the
    // new, lower sums.
    prev_ = Previous{counters->read, counters->written, now};
    return snapshot;
}

} // namespace orvane
