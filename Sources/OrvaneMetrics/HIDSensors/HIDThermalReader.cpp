/*
 * Reads temperatures and fan speeds from the hwmon and thermal class folders below a root, afresh
 * on each call. Device folders are listed in numeric order, the channels of each are found by file
 * name, and every kept value is paired with a built name before the list is sorted by that name. A
 * folder that cannot be opened counts as empty. Both public readers hold the same mutex from start
 * to end, so their passes do not overlap.
 */
#include "OrvaneMetrics/HIDSensors/HIDThermalReader.hpp"

#include "Platform/SystemFiles.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr double lowestKept = 0;
constexpr double highestKept = 150;

// "hwmon3" and "thermal_zone3" sort by their number, as the kernel made them.
std::vector<fs::path> numbered(const fs::path& folder, std::string_view prefix) {
    std::vector<std::pair<long, fs::path>> found;
    std::error_code error;
    // With an error code the iterator starts at its end when the folder cannot be opened, so the
    // loop is skipped and the list stays empty.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        auto name = entry.path().filename().string();
        if (!name.starts_with(prefix)) {
            continue;
        }
        if (const auto number =
                platform::wholeNumber<long>(std::string_view(name).substr(prefix.size()))) {
            found.emplace_back(*number, entry.path());
        }
    }
    // Sorting by the parsed number puts hwmon2 before hwmon10, which an order by text would
    // reverse.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> paths;
    for (auto& [number, path] : found) {
        paths.push_back(std::move(path));
    }
    return paths;
}

// The channels "<kind><n>_input" of one hwmon device, by n.
std::vector<int> channels(const fs::path& device, std::string_view kind) {
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(device, error)) {
        auto name = entry.path().filename().string();
        if (!name.starts_with(kind) || !name.ends_with("_input")) {
            continue;
        }
        // The 6 is the length of "_input": "temp12_input" has 12 characters, less 4 for "temp" and
        // 6 for the ending leaves the 2 digits "12".
        auto digits = std::string_view(name).substr(kind.size(), name.size() - kind.size() - 6);
        if (const auto number = platform::wholeNumber<int>(digits)) {
            found.push_back(*number);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// An absent name file falls back to the folder's name, and an absent or empty label to the kind
// and number, such as "fan1".
std::string channelName(const fs::path& device, std::string_view kind, int channel) {
    const std::string chip =
        platform::SystemFiles::firstLine(device / "name").value_or(device.filename().string());
    const std::string stem = std::string(kind) + std::to_string(channel);
    auto label = platform::SystemFiles::firstLine(device / (stem + "_label"));
    return chip + " " + (label && !label->empty() ? *label : stem);
}

// Stability matters here: items of equal name keep the device and channel order in which they were
// gathered.
template <typename Item> void sortByName(std::vector<Item>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.name < b.name; });
}

} // namespace

std::unique_ptr<HIDThermalReader> HIDThermalReader::open(const std::filesystem::path& root) {
    std::error_code error;
    // One of the two folders is enough, and a failed check counts as not being a folder.
    if (!fs::is_directory(root / "sys/class/hwmon", error) &&
        !fs::is_directory(root / "sys/class/thermal", error)) {
        return nullptr;
    }
    return std::make_unique<HIDThermalReader>(root);
}

HIDThermalReader::HIDThermalReader(std::filesystem::path root) : root_(std::move(root)) {}

std::vector<HIDThermalReader::Reading> HIDThermalReader::temperatures() const {
    std::lock_guard guard(lock_);
    std::vector<Reading> readings;
    // Takes thousandths of a degree, so 45500 is kept as 45.5. Both bounds are exclusive: readings
    // of exactly 0 or 150 are dropped, as is an absent value.
    auto keep = [&](std::string name, std::optional<std::int64_t> millidegrees) {
        if (!millidegrees) {
            return;
        }
        const double celsius = static_cast<double>(*millidegrees) / 1000.0;
        if (celsius > lowestKept && celsius < highestKept) {
            readings.push_back(Reading{std::move(name), celsius});
        }
    };
    for (const auto& device : numbered(root_ / "sys/class/hwmon", "hwmon")) {
        for (int channel : channels(device, "temp")) {
            keep(channelName(device, "temp", channel),
                 platform::SystemFiles::signedNumber(
                     device / ("temp" + std::to_string(channel) + "_input")));
        }
    }
    for (const auto& zone : numbered(root_ / "sys/class/thermal", "thermal_zone")) {
        // A zone has no other source for a name, so one without a type is skipped before its
        // temperature is read.
        if (auto type = platform::SystemFiles::firstLine(zone / "type"); type && !type->empty()) {
            keep(*type, platform::SystemFiles::signedNumber(zone / "temp"));
        }
    }
    sortByName(readings);
    return readings;
}

std::vector<HIDThermalReader::Fan> HIDThermalReader::fans() const {
    std::lock_guard guard(lock_);
    std::vector<Fan> fans;
    for (const auto& device : numbered(root_ / "sys/class/hwmon", "hwmon")) {
        for (int channel : channels(device, "fan")) {
            auto rpm = platform::SystemFiles::signedNumber(
                device / ("fan" + std::to_string(channel) + "_input"));
            // A fan at 0 rpm stays in the list; only an absent or negative speed is passed over.
            if (rpm && *rpm >= 0) {
                fans.push_back(Fan{channelName(device, "fan", channel), static_cast<double>(*rpm)});
            }
        }
    }
    sortByName(fans);
    return fans;
}

} // namespace orvane
