/*
 * Builds a rule from the name and percentage a user gives, decides which processes it covers, and
 * converts rules to and from JSON. The constructor and keyFor normalise a name in the same way, so
 * matches only has to lower-case the process's own fields before comparing them with key.
 */
#include "OrvaneMetrics/CPULimits/CPULimitRule.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneMetrics/Policies/PolicyFailure.hpp"
#include "Platform/Trim.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// The last path component without its extension ("/opt/Code.app" gives "Code").
std::string bundleName(std::string_view path) {
    std::string name = PathUtil::lastComponent(path);
    const auto dot = name.rfind('.');
    // rfind cuts only the last extension: "My.Tool.app" gives "My.Tool". A dot at position 0
    // starts a hidden name, so ".tool" stays whole.
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

} // namespace

CPULimitRule::CPULimitRule(std::string_view app, double limitPercent, bool enabled, Date createdAt)
    : key(keyFor(app)), app(platform::trimmed(app, " \t")), enabled(enabled), createdAt(createdAt) {
    // This must come before the clamp: std::clamp returns NaN unchanged, because both of its
    // comparisons are false for NaN.
    if (!std::isfinite(limitPercent)) {
        throw PolicyFailure(PolicyFailure::Reason::invalidParameter,
                            "The CPU limit must be a number from 5 to 1600 percent; no rule was "
                            "changed.");
    }
    // 2000 is stored as 1600 and 1 as 5.
    this->limitPercent = std::clamp(limitPercent, range.lowerBound, range.upperBound);
}

std::string CPULimitRule::keyFor(std::string_view app) {
    return lowercased(platform::trimmed(app, " \t"));
}

bool CPULimitRule::matches(const ProcessSample& process) const {
    if (key == lowercased(process.appName) || key == lowercased(process.name)) {
        return true;
    }
    if (process.bundleID) {
        const auto bundleID = lowercased(*process.bundleID);
        // A prefix match needs a dotted key: "com" must not catch every reverse-DNS name.
        const bool dotted = key.find('.') != std::string::npos;
        // The added dot keeps the match to whole components: "com.foo" covers "com.foo.helper" but
        // not "com.foobar".
        if (key == bundleID || (dotted && bundleID.starts_with(key + "."))) {
            return true;
        }
    }
    return process.bundlePath && key == lowercased(bundleName(*process.bundlePath));
}

JSONValue toJSON(const CPULimitRule& rule) {
    return JSONValue(JSONValue::Object{
        {"app", rule.app},
        {"createdAt", rule.createdAt.secondsSince1970},
        {"enabled", rule.enabled},
        {"key", rule.key},
        {"limitPercent", rule.limitPercent},
    });
}

CPULimitRule fromJSON(const JSONValue& value, std::type_identity<CPULimitRule>) {
    // Starting from the default constructor skips the trimming, the clamp and the finite check.
    CPULimitRule rule;
    rule.key = value.requiredMember<std::string>("key");
    rule.app = value.requiredMember<std::string>("app");
    rule.limitPercent = value.requiredMember<double>("limitPercent");
    rule.enabled = value.requiredMember<bool>("enabled");
    rule.createdAt = Date(value.requiredMember<double>("createdAt"));
    return rule;
}

} // namespace orvane
