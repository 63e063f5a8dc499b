#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// The user's cap on the processor time of one application, in percent of one core
// (100 = one core). At most one rule per application: `key` (the name lower-cased) is its
// identity.
struct CPULimitRule {
    struct Range {
        double lowerBound;
        double upperBound;
    };
    static constexpr Range range{5, 1600};

    std::string key;
    std::string app;
    double limitPercent = range.lowerBound;
    bool enabled = true;
    Date createdAt;

    CPULimitRule() = default;
    // Trims spaces and tabs (not line breaks) from both ends of `app` and clamps the limit
    // into `range`. Throws PolicyFailure (invalidParameter) for a limit that is not a finite
    // number: there is no sensible bound to clamp it to.
    CPULimitRule(std::string_view app, double limitPercent, bool enabled, Date createdAt);

    const std::string& id() const { return key; }

    // Whether the rule names the process: by application name, process name, bundle
    // identifier (or one of its sub-identifiers) or bundle folder name, ignoring letter
    // case. Whether the rule is enabled plays no part.
    bool matches(const ProcessSample& process) const;

    // `app` with spaces and tabs trimmed, lower-cased: the key a rule for `app` has.
    static std::string keyFor(std::string_view app);

    friend bool operator==(const CPULimitRule&, const CPULimitRule&) = default;
};

// Keys "key", "app", "limitPercent", "enabled", "createdAt" (seconds since 1970); all
// required, read as they are.
JSONValue toJSON(const CPULimitRule& rule);
CPULimitRule fromJSON(const JSONValue& value, std::type_identity<CPULimitRule>);

} // namespace orvane
