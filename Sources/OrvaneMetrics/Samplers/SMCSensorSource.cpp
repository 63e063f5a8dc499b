/*
 * Reads temperatures, fan speeds and power through the key reader handed in at construction. The
 * first temperature request scans the listed keys and keeps the usable ones, and the first fan
 * request keeps the fan count. Later calls ask the reader only for the values behind them. The
 * lock guards these two caches.
 */
#include "OrvaneMetrics/Samplers/SMCSensorSource.hpp"

#include "OrvaneMetrics/Samplers/SMCKeyGrouping.hpp"

#include <cmath>
#include <utility>

namespace orvane {

namespace {

bool plausibleCelsius(double value) {
    return value > 5 && value < 130;
}

} // namespace

SMCSensorSource::SMCSensorSource(std::shared_ptr<KeyReader> reader, bool appleSilicon)
    : smc_(std::move(reader)), appleSilicon_(appleSilicon) {}

// Takes no lock itself, so `fans` can call it while holding the non-recursive `lock_`.
std::optional<double> SMCSensorSource::number(const std::string& key) {
    const auto value = smc_->read(key);
    if (!value || !value->number) {
        return std::nullopt;
    }
    return value->number;
}

std::vector<std::string> SMCSensorSource::keys() {
    std::lock_guard guard(lock_);
    // An empty result is kept too, so the scan is not repeated. A key whose value is missing or
    // out of range during the scan stays out from then on.
    if (!temperatureKeys_) {
        std::vector<std::string> kept;
        for (const auto& key : smc_->allKeys()) {
            if (key.size() != 4 || key[0] != 'T') {
                continue;
            }
            const auto value = smc_->read(key);
            if (!value || (value->type != "flt " && value->type != "sp78") || !value->number ||
                !plausibleCelsius(*value->number)) {
                continue;
            }
            if (SMCKeyGrouping::group(key, appleSilicon_) != SensorGroup::other) {
                kept.push_back(key);
            }
        }
        temperatureKeys_ = std::move(kept);
    }
    return *temperatureKeys_;
}

std::vector<SensorReading> SMCSensorSource::temperatures() {
    std::vector<SensorReading> readings;
    for (const auto& key : keys()) {
        const auto celsius = number(key);
        // A key that passed the scan can still fail or leave the range later; it is then skipped
        // for this pass only.
        if (celsius && plausibleCelsius(*celsius)) {
            readings.push_back(SensorReading{key, SMCKeyGrouping::group(key, appleSilicon_),
                                             *celsius, Provenance::undocumentedSMC});
        }
    }
    return readings;
}

FanProbe SMCSensorSource::fans() {
    long long count = -1;
    {
        // The lock covers just the cached count and is released before the speeds are read.
        std::lock_guard guard(lock_);
        if (!fanCount_) {
            // The bound keeps the cast within the range of `long long`. A value of 2.7 gives 2,
            // and the stored -1 prevents another attempt.
            const auto value = number("FNum");
            // A count that is not a finite number counts as unreadable.
            fanCount_ = value && std::isfinite(*value) && std::fabs(*value) < 1e9
                            ? static_cast<long long>(std::trunc(*value))
                            : -1;
        }
        count = *fanCount_;
    }
    if (count < 1) {
        return FanProbe::none("No fan");
    }
    std::vector<FanReading> fans;
    // Keys are four characters, so fans beyond index 9 have none.
    for (long long index = 0; index < count && index <= 9; ++index) {
        const auto prefix = "F" + std::to_string(index);
        const auto rpm = number(prefix + "Ac");
        // A fan without a speed is left out while the others keep their index, so the indexes can
        // have gaps. Missing "Mn" or "Mx" values do not drop a fan.
        if (!rpm) {
            continue;
        }
        fans.push_back(FanReading{index, *rpm, number(prefix + "Mn"), number(prefix + "Mx")});
    }
    if (fans.empty()) {
        return FanProbe::unknown("The SMC reports " + std::to_string(count) +
                                 " fan(s) but returned no speed");
    }
    return FanProbe::fans(std::move(fans));
}

std::optional<double> SMCSensorSource::systemPowerWatts() {
    const auto watts = number("PSTR");
    // Zero and 500 are both excluded, so a reading of 0 W counts as no figure.
    if (watts && *watts > 0 && *watts < 500) {
        return watts;
    }
    return std::nullopt;
}

} // namespace orvane
