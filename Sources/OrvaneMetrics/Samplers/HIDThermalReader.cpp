/*
 * Finds temperature channels among the files of the IIO devices and converts them to degrees
 * Celsius. The devices are listed by number, the file names of each are reduced to channels, and
 * each channel is then read, checked against the range and named. Opening a reader goes through
 * the same listing but stops at the first channel name, without reading a value, so an opened
 * reader can still return an empty list.
 */
#include "OrvaneMetrics/Samplers/HIDThermalReader.hpp"

#include "OrvaneMetrics/Samplers/Internal/NumberedEntries.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvane {
namespace {

namespace Files = platform::SystemFiles;

constexpr std::string_view channelPrefix = "in_temp";

// One temperature channel of a device: what stands between "in_temp" and "_raw" or "_input"
// ("", "0", "_object", "1_ambient").
struct Channel {
    std::string tag;
    // True when the device has an "_input" file for this tag, which then is read instead of
    // "_raw".
    bool processed = false;
};

struct Device {
    std::string folder;
    std::string name;
    std::vector<std::string> entries;
};

// "12", "-0.5", "0.001000000" as a number; absent for anything else.
std::optional<double> decimal(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    double value = 0;
    const char* end = text->data() + text->size();
    // The number must fill the whole text: "12 C" stops before the end and is refused. The finite
    // check is needed because from_chars also accepts "inf" and "nan".
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// "0" and "_object" are tags; "_raw_available" and "0_label" name no channel.
bool isTag(std::string_view tag) {
    // Without a non-digit the search gives npos, which the minimum turns into the tag's length.
    // The tag "1_ambient" splits into "1" and "_ambient"; an empty tag is valid and stands for
    // plain "in_temp_raw".
    const auto digits = std::min(tag.find_first_not_of("0123456789"), tag.size());
    const std::string_view modifier = tag.substr(digits);
    if (digits > 6 || modifier.empty()) {
        return digits <= 6;
    }
    return modifier.size() > 1 && modifier[0] == '_' &&
           modifier.find_first_not_of("abcdefghijklmnopqrstuvwxyz", 1) == std::string_view::npos;
}

// The device's temperature channels, one per tag, a processed value preferred to a raw one.
std::vector<Channel> channels(const std::vector<std::string>& entries) {
    std::vector<Channel> found;
    for (const std::string& entry : entries) {
        if (!entry.starts_with(channelPrefix)) {
            continue;
        }
        const std::string_view rest = std::string_view(entry).substr(channelPrefix.size());
        for (const std::string_view suffix :
             {std::string_view("_input"), std::string_view("_raw")}) {
            if (!rest.ends_with(suffix)) {
                continue;
            }
            const std::string tag(rest.substr(0, rest.size() - suffix.size()));
            if (!isTag(tag)) {
                continue;
            }
            const bool processed = suffix == "_input";
            const auto same = std::find_if(found.begin(), found.end(), [&](const Channel& channel) {
                return channel.tag == tag;
            });
            // "in_temp0_raw" and "in_temp0_input" share the tag "0" and make one channel,
            // whichever is listed first. A raw file seen later does not clear the flag.
            if (same == found.end()) {
                found.push_back(Channel{tag, processed});
            } else if (processed) {
                same->processed = true;
            }
        }
    }
    return found;
}

std::vector<Device> devices(const std::string& root) {
    const std::string folder = Files::under(root, "/sys/bus/iio/devices");
    std::vector<Device> result;
    for (const int number : NumberedEntries::numbers(Files::entries(folder), "iio:device", "")) {
        Device device;
        const std::string own = "iio:device" + std::to_string(number);
        device.folder = folder + "/" + own;
        // A device without a usable name goes by its folder name, such as "iio:device3".
        device.name = Files::nonEmptyLine(device.folder + "/name").value_or(own);
        device.entries = Files::entries(device.folder);
        result.push_back(std::move(device));
    }
    return result;
}

// The channel's own file of that kind, else the one its device shares among its channels.
std::optional<double> setting(const Device& device, const Channel& channel, const char* kind) {
    const std::string prefix = device.folder + "/" + std::string(channelPrefix);
    // For the tag "0" and the kind "scale" this tries "in_temp0_scale", then "in_temp_scale". A
    // file that holds no number counts as missing.
    if (auto own = decimal(Files::firstLine(prefix + channel.tag + "_" + kind))) {
        return own;
    }
    return decimal(Files::firstLine(prefix + "_" + kind));
}

std::optional<double> celsius(const Device& device, const Channel& channel) {
    const std::string value = device.folder + "/" + std::string(channelPrefix) + channel.tag;
    // A processed channel whose file can't be read gives no value; its raw file is not tried.
    if (channel.processed) {
        const auto milli = decimal(Files::firstLine(value + "_input"));
        return milli ? std::optional(*milli / 1000) : std::nullopt;
    }
    const auto raw = decimal(Files::firstLine(value + "_raw"));
    if (!raw) {
        return std::nullopt;
    }
    // The defaults leave the raw value as it is, in millidegrees. With raw 2500, offset 100 and
    // scale 10 the result is 2600 × 10 / 1000 = 26 °C; the offset has to be added before scaling.
    const double offset = setting(device, channel, "offset").value_or(0);
    const double scale = setting(device, channel, "scale").value_or(1);
    return (*raw + offset) * scale / 1000;
}

std::string channelName(const Device& device, const Channel& channel) {
    const std::string prefix = device.folder + "/" + std::string(channelPrefix);
    if (const auto label = Files::nonEmptyLine(prefix + channel.tag + "_label")) {
        return device.name + " " + *label;
    }
    // The tag "1_ambient" of the device "hub" becomes "hub temp1 ambient"; the + 1 below skips the
    // underscore. An empty tag leaves the device's name alone.
    const auto digits = std::min(channel.tag.find_first_not_of("0123456789"), channel.tag.size());
    std::string name = device.name;
    if (digits > 0) {
        name += " temp" + channel.tag.substr(0, digits);
    }
    if (digits < channel.tag.size()) {
        name += " " + channel.tag.substr(digits + 1);
    }
    return name;
}

} // namespace

HIDThermalReader::HIDThermalReader(std::string root) : root_(std::move(root)) {}

std::optional<HIDThermalReader> HIDThermalReader::open(const std::string& root) {
    for (const Device& device : devices(root)) {
        if (!channels(device.entries).empty()) {
            return HIDThermalReader(root);
        }
    }
    return std::nullopt;
}

std::vector<HIDThermalReader::Temperature> HIDThermalReader::temperatures() const {
    std::vector<Temperature> readings;
    for (const Device& device : devices(root_)) {
        for (const Channel& channel : channels(device.entries)) {
            const auto value = celsius(device, channel);
            if (value && *value > 0 && *value < 150) {
                readings.emplace_back(channelName(device, channel), *value);
            }
        }
    }
    // Stability matters to callers that number alike names, as HIDSensorSource does: with an
    // unstable order "#2" could move from one sensor to another between reads.
    std::stable_sort(readings.begin(), readings.end(),
                     [](const Temperature& a, const Temperature& b) { return a.first < b.first; });
    return readings;
}

} // namespace orvane
