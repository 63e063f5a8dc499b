/*
 * Builds the key that names a policy on a process and converts active policies to and from JSON.
 * The key joins the policy kind with the process identity, so one process can hold policies of
 * different kinds under separate keys. Dates cross the JSON boundary as plain seconds, with no
 * choice of date form, and both directions must keep to that.
 */
#include "OrvaneMetrics/Policies/ActivePolicy.hpp"

namespace orvane {

// Takes the kind and identity separately, so a caller can form the key before any ActivePolicy
// exists; id() goes through here and therefore yields the same text.
std::string policyScope(PolicyKind kind, const ProcessIdentity& identity) {
    return std::string(rawValue(kind)) + ":" + identity.key();
}

std::string ActivePolicy::id() const {
    return policyScope(kind, identity());
}

JSONValue toJSON(const ActivePolicy& policy) {
    JSONValue::Object members{
        {"appliedAt", policy.appliedAt.secondsSince1970},
        {"kind", toJSON(policy.kind)},
        {"name", policy.name},
        {"pid", policy.pid},
        {"startTime", policy.startTime},
    };
    // Without an expiry the key is left out, which reads back as a policy that has none.
    if (policy.expiresAt) {
        members.emplace("expiresAt", policy.expiresAt->secondsSince1970);
    }
    if (policy.niceValue) {
        members.emplace("niceValue", *policy.niceValue);
    }
    if (policy.ruleKey) {
        members.emplace("ruleKey", *policy.ruleKey);
    }
    if (policy.runFraction) {
        members.emplace("runFraction", *policy.runFraction);
    }
    return JSONValue(std::move(members));
}

ActivePolicy fromJSON(const JSONValue& value, std::type_identity<ActivePolicy>) {
    ActivePolicy policy;
    policy.pid = value.requiredMember<std::int32_t>("pid");
    policy.startTime = value.requiredMember<std::uint64_t>("startTime");
    policy.name = value.requiredMember<std::string>("name");
    policy.kind = value.requiredMember<PolicyKind>("kind");
    // Read as a number and wrapped by hand, to mirror the raw seconds that toJSON writes.
    policy.appliedAt = Date(value.requiredMember<double>("appliedAt"));
    if (auto expires = value.optionalMember<double>("expiresAt")) {
        policy.expiresAt = Date(*expires);
    }
    policy.runFraction = value.optionalMember<double>("runFraction");
    policy.niceValue = value.optionalMember<std::int32_t>("niceValue");
    policy.ruleKey = value.optionalMember<std::string>("ruleKey");
    return policy;
}

} // namespace orvane
