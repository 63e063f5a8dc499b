/*
 * Derives one thermal state by comparing each readable zone's temperature with that zone's trip
 * points and keeping the most severe result. It also creates the stream that repeats this read to
 * notice changes.
 */
#include "OrvaneMetrics/Samplers/ThermalStateReader.hpp"

#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

ThermalStateLevel ThermalStateReader::current(const std::string& root) {
    const auto folder = platform::SystemFiles::under(root, "/sys/class/thermal");
    auto state = ThermalStateLevel::nominal;
    for (const auto& zone : platform::SystemFiles::entries(folder)) {
        // A prefix test: the kernel lists cooling devices in the same folder.
        if (zone.rfind("thermal_zone", 0) != 0) {
            continue;
        }
        const auto path = folder + "/" + zone;
        const auto temperature = platform::SystemFiles::signedNumber(path + "/temp");
        if (!temperature) {
            continue;
        }
        for (int trip = 0; trip < 32; ++trip) {
            const auto prefix = path + "/trip_point_" + std::to_string(trip);
            const auto type = platform::SystemFiles::firstLine(prefix + "_type");
            const auto limit = platform::SystemFiles::signedNumber(prefix + "_temp");
            // The first number without a type or limit ends this zone's scan.
            if (!type || !limit) {
                break;
            }
            // Trip points of 0 or below are disabled ones.
            if (*limit <= 0 || *temperature < *limit) {
                continue;
            }
            // Both figures are in thousandths of a degree: 97000 against passive 95000 and
            // critical 100000 gives serious. Taking the maximum relies on the levels being
            // declared in rising severity.
            if (*type == "critical" || *type == "hot") {
                state = std::max(state, ThermalStateLevel::critical);
            } else if (*type == "passive") {
                state = std::max(state, ThermalStateLevel::serious);
            }
        }
    }
    return state;
}

std::unique_ptr<ThermalStateChanges>
ThermalStateReader::changes(ThermalStateChanges::Handler handler,
                            ThermalStateChanges::Options options) {
    return std::make_unique<ThermalStateChanges>(std::move(handler), std::move(options));
}

} // namespace orvane
