/*
 * Turns the user's settings and a performance profile into one engine configuration, then replaces
 * intervals the loop could not use. The profile's thresholds are copied whole first and single
 * fields are overwritten afterwards, so the order of the assignments matters. Fields the
 * constructor does not assign keep the defaults from their declarations.
 */
#include "OrvaneMetrics/Engine/MetricsEngineConfiguration.hpp"

#include <cmath>

namespace orvane {

namespace {

double atLeastOneSecond(double seconds) {
    // NaN and both infinities fail the first test and 0.5 fails the second, so each becomes 1,
    // while 2.5 passes unchanged.
    return std::isfinite(seconds) && seconds >= 1 ? seconds : 1;
}

} // namespace

MetricsEngineConfiguration::MetricsEngineConfiguration(
    const AppSettings& settings, const std::optional<PerformanceProfile>& profile) {
    const auto chosen = profile ? *profile : PerformanceProfile::builtIn(settings.activeProfile);
    thresholds = chosen.thresholds;
    const bool settingsDecide = settings.activeProfile == PerformanceProfileID::custom ||
                                settings.activeProfile == PerformanceProfileID::balanced;
    if (settingsDecide) {
        foregroundInterval = settings.foregroundSampleSeconds;
        backgroundInterval = settings.backgroundSampleSeconds;
        processInterval = settings.processSampleSeconds;
        // The setting is in minutes and the threshold in seconds: 10 becomes 600.
        thresholds.runawayCPUSeconds = settings.alertOnRunawayCPUMinutes * 60;
    } else {
        foregroundInterval = chosen.foregroundSampleSeconds;
        backgroundInterval = chosen.backgroundSampleSeconds;
        processInterval = chosen.processSampleSeconds;
        thresholds.runawayCPUSeconds = chosen.thresholds.runawayCPUSeconds;
    }
    readUndocumentedSensors = settings.readUndocumentedSensors;
    retention = settings.retention;
    // Must follow the copy of the profile's thresholds, which would otherwise overwrite it.
    thresholds.diskLowPercent = settings.alertOnDiskLowPercent;
    *this = withUsableIntervals();
}

MetricsEngineConfiguration MetricsEngineConfiguration::withUsableIntervals() const {
    auto copy = *this;
    copy.foregroundInterval = atLeastOneSecond(foregroundInterval);
    copy.backgroundInterval = atLeastOneSecond(backgroundInterval);
    copy.processInterval = atLeastOneSecond(processInterval);
    copy.historyInterval = atLeastOneSecond(historyInterval);
    copy.sensorInterval = atLeastOneSecond(sensorInterval);
    copy.networkAttributionInterval = atLeastOneSecond(networkAttributionInterval);
    return copy;
}

} // namespace orvane
