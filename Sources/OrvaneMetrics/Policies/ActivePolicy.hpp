#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/ProcessIdentity.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Policies/PolicyKind.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// One policy applied to one process. A manual throttle has an expiry; a throttle made by a
// CPU-limit rule carries the rule's key instead and never expires.
struct ActivePolicy {
    std::int32_t pid = 0;
    std::uint64_t startTime = 0;
    std::string name;
    PolicyKind kind = PolicyKind::background;
    Date appliedAt;
    std::optional<Date> expiresAt;
    std::optional<double> runFraction;
    std::optional<std::int32_t> niceValue;
    std::optional<std::string> ruleKey;

    ProcessIdentity identity() const { return {pid, startTime}; }
    // "<kind>:<pid>:<startTime>": the table key, the confirmation's scope and the stopped
    // set's member at once.
    std::string id() const;

    friend bool operator==(const ActivePolicy&, const ActivePolicy&) = default;
};

// The scope key of `kind` on the process `identity`.
std::string policyScope(PolicyKind kind, const ProcessIdentity& identity);

// Dates as seconds since 1970; absent fields are left out, never null.
JSONValue toJSON(const ActivePolicy& policy);
ActivePolicy fromJSON(const JSONValue& value, std::type_identity<ActivePolicy>);

} // namespace orvane
