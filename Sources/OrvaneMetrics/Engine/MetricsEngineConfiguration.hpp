#pragma once

#include "OrvaneCore/Records/AppSettings.hpp"
#include "OrvaneCore/Stores/RetentionPolicy.hpp"
#include "OrvaneMetrics/Alerts/AlertThresholds.hpp"
#include "OrvaneMetrics/Policies/PerformanceProfile.hpp"

#include <cstdint>
#include <optional>

namespace orvane {

// Every knob of the metrics engine; the engine holds one copy and replaces it whole.
struct MetricsEngineConfiguration {
    double foregroundInterval = 2;
    double backgroundInterval = 10;
    double processInterval = 5;
    double historyInterval = 10;
    double sensorInterval = 5;
    bool readUndocumentedSensors = true;
    bool includeOtherUsersViaPS = true;
    bool perProcessNetwork = false;
    double networkAttributionInterval = 30;
    std::int64_t topEntityCount = 8;
    RetentionPolicy retention;
    AlertThresholds thresholds;

    // Every field at its default.
    MetricsEngineConfiguration() = default;

    // From the user's settings and a profile (the built-in one of the settings' active
    // profile when absent). Under balanced and custom the settings decide the three sampling
    // intervals and the runaway time; under the other profiles the profile does. Retention,
    // the sensor switch and the disk-low limit always come from the settings, the other
    // thresholds from the profile. Intervals come out usable.
    MetricsEngineConfiguration(const AppSettings& settings,
                               const std::optional<PerformanceProfile>& profile);

    // A copy whose every interval is a finite number of at least one second: a zero, negative
    // or not-a-number interval would make the loop spin. The engine applies it to every
    // configuration it is given.
    MetricsEngineConfiguration withUsableIntervals() const;

    friend bool operator==(const MetricsEngineConfiguration&,
                           const MetricsEngineConfiguration&) = default;
};

} // namespace orvane
