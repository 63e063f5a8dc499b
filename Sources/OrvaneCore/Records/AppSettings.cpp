/*
 * Loads, saves and bounds the settings record. Loading starts from a record of defaults and lets
 * each readable key replace its own field; the engines and the cloud provider first get a fallback
 * worked out from other keys. Loading and saving do not check ranges, so a caller that needs
 * bounded numbers has to call sanitized, which changes a copy and leaves the record alone. The key
 * names are spelled out separately for writing and for reading, and both lists must agree for a
 * setting to survive a save.
 */
#include "OrvaneCore/Records/AppSettings.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace orvane {

namespace {

// Takes the member under `key` when it is present, not null and readable as a T; otherwise
// leaves `field` at its default. A non-finite number counts as unreadable.
template <typename T> void readMember(const JSONValue& document, std::string_view key, T& field) {
    const JSONValue* member = document[key];
    if (member == nullptr || member->isNull()) {
        return;
    }
    try {
        // Decoding goes into a local first, so a throw leaves the field as it was. Only JSONError
        // is absorbed; other exceptions still reach the caller.
        T value = member->decode<T>();
        // This covers plain floating-point members only. The numbers inside a RetentionPolicy are
        // not tested here, and sanitizedRetention deals with them later.
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) {
                return;
            }
        }
        field = std::move(value);
    } catch (const JSONError&) {
        // Unreadable: the default stays.
    }
}

// Keeps a missing flag apart from a false one: the result is empty when the key is absent or
// as<bool> finds no boolean, so callers compare it with true or false explicitly.
std::optional<bool> legacyFlag(const JSONValue& document, std::string_view key) {
    const JSONValue* member = document[key];
    const bool* flag = member != nullptr ? member->as<bool>() : nullptr;
    return flag != nullptr ? std::optional<bool>(*flag) : std::nullopt;
}

// Must run before std::clamp, which hands NaN back unchanged because every comparison with NaN is
// false. An infinity also takes the fallback, not the nearest bound.
double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// A retention shorter than the bucket of the level a level feeds would delete rows before
// they are rolled up, so each level is kept at least that long: raw samples a minute, minute
// buckets an hour, hour buckets a day, and day buckets (which feed nothing) one day.
double sanitizedRetention(double value, double fallback, double minimum) {
    // Zero and negative values take the fallback, while a positive value that is too short is only
    // raised to the minimum. For raw samples, 0 gives the standard retention and 10 seconds gives
    // one minute.
    if (!std::isfinite(value) || value <= 0) {
        return fallback;
    }
    return std::max(value, minimum);
}

} // namespace

AppSettings AppSettings::sanitized() const {
    const AppSettings defaults;
    // Starting from a full copy carries over the fields that are not bounded below, among them the
    // flags, the texts and scanEveryDays, where 0 or less has a meaning of its own.
    AppSettings result = *this;
    // With the default of 2, a stored 0.2 becomes 1, 100 becomes 60 and NaN becomes 2.
    result.foregroundSampleSeconds =
        std::clamp(finiteOr(foregroundSampleSeconds, defaults.foregroundSampleSeconds), 1.0, 60.0);
    result.backgroundSampleSeconds =
        std::clamp(finiteOr(backgroundSampleSeconds, defaults.backgroundSampleSeconds), 5.0, 600.0);
    result.processSampleSeconds =
        std::clamp(finiteOr(processSampleSeconds, defaults.processSampleSeconds), 2.0, 120.0);
    result.alertOnDiskLowPercent =
        std::clamp(finiteOr(alertOnDiskLowPercent, defaults.alertOnDiskLowPercent), 1.0, 50.0);
    // The ranges of their Settings controls: a negative time would flag every process at
    // once, and a negative threshold would notify of junk that is not there.
    result.alertOnRunawayCPUMinutes = std::clamp(
        finiteOr(alertOnRunawayCPUMinutes, defaults.alertOnRunawayCPUMinutes), 2.0, 60.0);
    result.notifyWhenJunkGB =
        std::clamp(finiteOr(notifyWhenJunkGB, defaults.notifyWhenJunkGB), 0.0, 20.0);
    result.quarantineRetentionDays = std::clamp<std::int64_t>(quarantineRetentionDays, 1, 365);
    // Integer division rounds down to a multiple of 5 before the clamp: 83 gives 80, 42 gives 40
    // and then 50, 99 gives 95. Both bounds are multiples of 5, so the result is one too.
    result.chargeCeilingPercent = std::clamp<std::int64_t>(chargeCeilingPercent / 5 * 5, 50, 95);
    // A negative limit becomes 0, the value that stands for no limit.
    result.cloudTokenLimit = std::max<std::int64_t>(cloudTokenLimit, 0);

    const RetentionPolicy standard;
    // The raw value of a resolution serves here as the length of its bucket in seconds.
    const auto minute = static_cast<double>(rawValue(SeriesResolution::minute));
    const auto hour = static_cast<double>(rawValue(SeriesResolution::hour));
    const auto day = static_cast<double>(rawValue(SeriesResolution::day));
    result.retention.rawSeconds =
        sanitizedRetention(retention.rawSeconds, standard.rawSeconds, minute);
    result.retention.minuteSeconds =
        sanitizedRetention(retention.minuteSeconds, standard.minuteSeconds, hour);
    result.retention.hourSeconds =
        sanitizedRetention(retention.hourSeconds, standard.hourSeconds, day);
    result.retention.daySeconds =
        sanitizedRetention(retention.daySeconds, standard.daySeconds, day);
    return result;
}

// Writes the values as they stand, without sanitizing them. A field left out here would come back
// as its default or fallback on the next load.
JSONValue toJSON(const AppSettings& s) {
    return JSONValue::Object{
        {"foregroundSampleSeconds", JSONValue::from(s.foregroundSampleSeconds)},
        {"backgroundSampleSeconds", JSONValue::from(s.backgroundSampleSeconds)},
        {"processSampleSeconds", JSONValue::from(s.processSampleSeconds)},
        {"menuBarEnabled", JSONValue(s.menuBarEnabled)},
        {"menuBarMetrics", JSONValue::from(s.menuBarMetrics)},
        {"readUndocumentedSensors", JSONValue(s.readUndocumentedSensors)},
        {"retention", toJSON(s.retention)},
        {"notificationsEnabled", JSONValue(s.notificationsEnabled)},
        {"alertOnThermalPressure", JSONValue(s.alertOnThermalPressure)},
        {"alertOnMemoryPressure", JSONValue(s.alertOnMemoryPressure)},
        {"alertOnDiskLowPercent", JSONValue::from(s.alertOnDiskLowPercent)},
        {"alertOnRunawayCPUMinutes", JSONValue::from(s.alertOnRunawayCPUMinutes)},
        {"quarantineEnabled", JSONValue(s.quarantineEnabled)},
        {"quarantineRetentionDays", JSONValue::from(s.quarantineRetentionDays)},
        {"scanEveryDays", JSONValue::from(s.scanEveryDays)},
        {"notifyWhenJunkGB", JSONValue::from(s.notifyWhenJunkGB)},
        {"activeProfile", toJSON(s.activeProfile)},
        {"experimentalThrottlingEnabled", JSONValue(s.experimentalThrottlingEnabled)},
        {"chargeCeilingPercent", JSONValue::from(s.chargeCeilingPercent)},
        {"assistantEngine", toJSON(s.assistantEngine)},
        {"decisionsEngine", toJSON(s.decisionsEngine)},
        {"cloudProvider", JSONValue(s.cloudProvider)},
        {"cloudEndpoint", JSONValue(s.cloudEndpoint)},
        {"cloudModel", JSONValue(s.cloudModel)},
        {"cloudPathRedaction", JSONValue(s.cloudPathRedaction)},
        {"cloudTokenLimit", JSONValue::from(s.cloudTokenLimit)},
        {"cloudLimitPeriod", toJSON(s.cloudLimitPeriod)},
        {"askPerFolder", JSONValue(s.askPerFolder)},
        {"systemHelperDeclined", JSONValue(s.systemHelperDeclined)},
        {"onboardingCompleted", JSONValue(s.onboardingCompleted)},
    };
}

AppSettings fromJSON(const JSONValue& json, std::type_identity<AppSettings>) {
    if (!json.is<JSONValue::Object>()) {
        throw JSONDecodingError("The settings document is not a JSON object.");
    }
    // The member initialisers of this record are the defaults that readMember leaves in place.
    AppSettings s;
    readMember(json, "foregroundSampleSeconds", s.foregroundSampleSeconds);
    readMember(json, "backgroundSampleSeconds", s.backgroundSampleSeconds);
    readMember(json, "processSampleSeconds", s.processSampleSeconds);
    readMember(json, "menuBarEnabled", s.menuBarEnabled);
    readMember(json, "menuBarMetrics", s.menuBarMetrics);
    readMember(json, "readUndocumentedSensors", s.readUndocumentedSensors);
    readMember(json, "retention", s.retention); // as a whole: one bad level keeps all defaults
    readMember(json, "notificationsEnabled", s.notificationsEnabled);
    readMember(json, "alertOnThermalPressure", s.alertOnThermalPressure);
    readMember(json, "alertOnMemoryPressure", s.alertOnMemoryPressure);
    readMember(json, "alertOnDiskLowPercent", s.alertOnDiskLowPercent);
    readMember(json, "alertOnRunawayCPUMinutes", s.alertOnRunawayCPUMinutes);
    readMember(json, "quarantineEnabled", s.quarantineEnabled);
    readMember(json, "quarantineRetentionDays", s.quarantineRetentionDays);
    readMember(json, "scanEveryDays", s.scanEveryDays);
    readMember(json, "notifyWhenJunkGB", s.notifyWhenJunkGB);
    readMember(json, "activeProfile", s.activeProfile);
    readMember(json, "experimentalThrottlingEnabled", s.experimentalThrottlingEnabled);
    readMember(json, "chargeCeilingPercent", s.chargeCeilingPercent);

    // Earlier documents said which engines to use with two flags; a current key wins.
    const auto localModelEnabled = legacyFlag(json, "localModelEnabled");
    const auto cloudDecisions = legacyFlag(json, "cloudDecisions");
    // An empty optional does not equal false, so a document without the flag counts as having the
    // local model on.
    const bool localModelOff = localModelEnabled == false;
    // The fallback is assigned before the current key is read, because readMember leaves the field
    // untouched when that key is missing or unreadable. The reverse order would overwrite the
    // stored choice.
    s.assistantEngine = localModelOff ? AIEngine::rules : AIEngine::local;
    readMember(json, "assistantEngine", s.assistantEngine);
    // The cloud flag is tested first and outranks the local one: with localModelEnabled false and
    // cloudDecisions true, decisions go to the cloud while the assistant falls back to the rules.
    s.decisionsEngine = cloudDecisions == true ? AIEngine::cloud
                        : localModelOff        ? AIEngine::rules
                                               : AIEngine::local;
    readMember(json, "decisionsEngine", s.decisionsEngine);

    // The endpoint is needed before the provider is settled: a document with an endpoint but no
    // readable provider is taken as "custom". A stored provider then replaces that inference.
    std::string endpoint;
    readMember(json, "cloudEndpoint", endpoint);
    s.cloudProvider = endpoint.empty() ? "anthropic" : "custom";
    readMember(json, "cloudProvider", s.cloudProvider);

    readMember(json, "cloudEndpoint", s.cloudEndpoint);
    readMember(json, "cloudModel", s.cloudModel);
    readMember(json, "cloudPathRedaction", s.cloudPathRedaction);
    readMember(json, "cloudTokenLimit", s.cloudTokenLimit);
    readMember(json, "cloudLimitPeriod", s.cloudLimitPeriod);
    readMember(json, "askPerFolder", s.askPerFolder);
    readMember(json, "systemHelperDeclined", s.systemHelperDeclined);
    readMember(json, "onboardingCompleted", s.onboardingCompleted);
    return s;
}

} // namespace orvane
