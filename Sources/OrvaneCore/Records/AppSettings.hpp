#pragma once

#include "OrvaneCore/Records/AIEngine.hpp"
#include "OrvaneCore/Records/CloudLimitPeriod.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/PerformanceProfileID.hpp"
#include "OrvaneCore/Stores/RetentionPolicy.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// Every user setting in one plain document. Each key has a default; a stored key that is
// missing, null or unreadable takes its default without touching the others, and sanitized
// forces the numbers into their ranges.
struct AppSettings {
    double foregroundSampleSeconds = 2;
    double backgroundSampleSeconds = 10;
    double processSampleSeconds = 5;
    bool menuBarEnabled = true;
    std::vector<std::string> menuBarMetrics{"cpu", "memory"};
    bool readUndocumentedSensors = true;
    RetentionPolicy retention;
    bool notificationsEnabled = true;
    bool alertOnThermalPressure = true;
    bool alertOnMemoryPressure = true;
    double alertOnDiskLowPercent = 10;
    double alertOnRunawayCPUMinutes = 10;
    bool quarantineEnabled = true;
    std::int64_t quarantineRetentionDays = 14;
    // 0 or less turns scheduled scans off.
    std::int64_t scanEveryDays = 7;
    double notifyWhenJunkGB = 5;
    PerformanceProfileID activeProfile = PerformanceProfileID::balanced;
    bool experimentalThrottlingEnabled = false;
    std::int64_t chargeCeilingPercent = 80;
    AIEngine assistantEngine = AIEngine::local;
    AIEngine decisionsEngine = AIEngine::local;
    // A CloudProvider raw text; kept as text so that an unknown provider survives a save.
    std::string cloudProvider = "anthropic";
    std::string cloudEndpoint;
    std::string cloudModel;
    bool cloudPathRedaction = true;
    // 0 means no limit.
    std::int64_t cloudTokenLimit = 0;
    CloudLimitPeriod cloudLimitPeriod = CloudLimitPeriod::month;
    bool askPerFolder = false;
    bool systemHelperDeclined = false;
    bool onboardingCompleted = false;

    // A copy with every number in its allowed range (for a number the Settings screen edits,
    // the range of its control); a non-finite number takes its key's default. The retention
    // of each history level is kept at least until its rows can have been rolled up into the
    // next level, and a zero, negative or non-finite retention takes its default, so that no
    // damaged value can make pruning delete history early.
    AppSettings sanitized() const;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// Writes all 30 keys (never the legacy ones), the retention as its own object.
JSONValue toJSON(const AppSettings& settings);
// Reads key by key, leniently, including the legacy keys "localModelEnabled" and
// "cloudDecisions"; does not sanitize. Throws JSONDecodingError only when `json` is not an
// object.
AppSettings fromJSON(const JSONValue& json, std::type_identity<AppSettings>);

} // namespace orvane
