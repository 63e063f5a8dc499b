/*
 * Reads power from the hardware monitor chips and reports the first one that shows a draw. The
 * chips are listed afresh on each call, with those named "power_meter" moved to the front.
 * Channels are added up within a chip but not across chips. A meter can be present and still give
 * no measure, since presence looks at file names alone.
 */
#include "OrvaneMetrics/Samplers/HwmonPowerMeter.hpp"

#include "OrvaneMetrics/Samplers/HwmonSensorSource.hpp"
#include "OrvaneMetrics/Samplers/Internal/NumberedEntries.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace orvane {
namespace {

struct Meter {
    std::string name;
    // The files of its channels, one per channel.
    std::vector<std::string> channels;
};

// The chips with power channels, the whole computer's meter first, graphics cards left out.
std::vector<Meter> meters(const std::string& root) {
    const auto folder = platform::SystemFiles::under(root, "/sys/class/hwmon");
    std::vector<Meter> result;
    for (const auto number :
         NumberedEntries::numbers(platform::SystemFiles::entries(folder), "hwmon", "")) {
        const auto chip = folder + "/hwmon" + std::to_string(number);
        Meter meter;
        meter.name = platform::SystemFiles::firstLine(chip + "/name")
                         .value_or("hwmon" + std::to_string(number));
        // Uses the chip table of the temperature source; a chip name added to its gpu group is
        // left out here too.
        if (HwmonSensorSource::group(meter.name, "") == SensorGroup::gpu) {
            continue;
        }
        const auto entries = platform::SystemFiles::entries(chip);
        std::set<int> channels;
        // The order of the suffixes is the preference: once "power1_average" has put 1 into the
        // set, "power1_input" is passed over.
        for (const char* suffix : {"_average", "_input"}) {
            for (const auto channel : NumberedEntries::numbers(entries, "power", suffix)) {
                if (channels.insert(channel).second) {
                    meter.channels.push_back(chip + "/power" + std::to_string(channel) + suffix);
                }
            }
        }
        if (!meter.channels.empty()) {
            result.push_back(std::move(meter));
        }
    }
    // The stable form keeps the remaining chips in ascending number.
    std::stable_partition(result.begin(), result.end(),
                          [](const Meter& meter) { return meter.name == "power_meter"; });
    return result;
}

} // namespace

HwmonPowerMeter::HwmonPowerMeter(std::string root) : root_(std::move(root)) {}

bool HwmonPowerMeter::isPresent() const {
    return !meters(root_).empty();
}

std::optional<SystemPowerMeter::Measure> HwmonPowerMeter::read(Date) {
    for (const auto& meter : meters(root_)) {
        double microwatts = 0;
        for (const auto& channel : meter.channels) {
            // Unreadable, zero and negative channels add nothing, and a chip whose sum stays 0
            // gives way to the next.
            if (const auto value = platform::SystemFiles::signedNumber(channel);
                value && *value > 0) {
                microwatts += static_cast<double>(*value);
            }
        }
        if (microwatts > 0) {
            // Microwatts to watts: 45,000,000 becomes 45.
            return Measure{microwatts / 1e6, "Hardware power meter \"" + meter.name + "\" (hwmon)"};
        }
    }
    return std::nullopt;
}

} // namespace orvane
