/*
 * Decides which policy entries a process's menu offers and words the sheet that confirms one. An
 * active policy leaves only its removal; otherwise the protection rules are asked first about the
 * process in general and then about throttling. Nothing is applied here: the functions only return
 * entries and texts for the caller to act on.
 */
#include "OrvaneApp/Views/Activity/ProcessPolicyRules.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneMetrics/Policies/ProtectedProcessPolicy.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

std::string_view policyKindLabel(PolicyKind kind) {
    switch (kind) {
    case PolicyKind::background:
        return "Background priority";
    case PolicyKind::throttle:
        return "CPU throttling";
    case PolicyKind::nice:
        return "Lower priority (nice)";
    }
    return "Background priority";
}

std::vector<PolicyMenuEntry> policyMenuEntries(const ProcessSample& process,
                                               const std::optional<ActivePolicy>& active,
                                               bool throttlingEnabled,
                                               const ProtectionContext& context) {
    // Returning here also means no second policy can be requested while one is in force.
    if (active) {
        // Removing needs no protection check: it only undoes what was done.
        return {{"Remove " + lowercased(policyKindLabel(active->kind)), std::nullopt, true}};
    }
    const auto decision = ProtectedProcessPolicy::evaluate(process, context, false, false);
    if (!decision.isAllowed()) {
        // With no request and no removal, enabled() is false and the entry is plain text giving
        // the reason.
        return {{"Protected: " + decision.reason().value_or(""), std::nullopt, false}};
    }
    std::vector<PolicyMenuEntry> entries{
        {"Run at background priority…", PolicyKind::background, false}};
    // The setting is looked at before the throttle check, so while it is off the entry names the
    // setting and not a protection reason.
    if (!throttlingEnabled) {
        entries.push_back({"CPU throttling is off (enable in Settings)", std::nullopt, false});
        return entries;
    }
    // Asked again with the throttle flag set, as a process open to background priority may still
    // be refused throttling.
    const auto throttle = ProtectedProcessPolicy::evaluate(process, context, true, false);
    if (!throttle.isAllowed()) {
        entries.push_back(
            {"Cannot throttle: " + throttle.reason().value_or(""), std::nullopt, false});
    } else {
        entries.push_back({"Throttle CPU (experimental)…", PolicyKind::throttle, false});
    }
    return entries;
}

std::optional<ActivePolicy> activePolicyOf(const ProcessSample& process,
                                           const std::vector<ActivePolicy>& policies) {
    const auto found =
        std::find_if(policies.begin(), policies.end(), [&process](const ActivePolicy& policy) {
            // The system reuses process ids, so the start time is needed to keep an old policy
            // from being shown on a newer process with the same pid.
            return policy.pid == process.identity.pid &&
                   policy.startTime == process.identity.startTime;
        });
    return found == policies.end() ? std::nullopt : std::optional(*found);
}

std::string policyConfirmTitle(PolicyKind kind, const ProcessSample& process) {
    // Only throttling has its own wording; the other kinds share the background text, and
    // policyConfirmButton splits them the same way.
    if (kind == PolicyKind::throttle) {
        return "Throttle " + process.name + "?";
    }
    return "Run " + process.name + " at background priority?";
}

std::string policyConfirmSubtitle(const ProcessSample& process) {
    return "PID " + std::to_string(process.identity.pid) + " · " +
           process.executablePath.value_or(process.name);
}

std::string_view policyConfirmButton(PolicyKind kind) {
    return kind == PolicyKind::throttle ? "Throttle" : "Lower priority";
}

// Truncates rather than rounds: 0.555 reads 55%. The nudge is far too small to lift a real
// fraction, so 0.499 still reads 49%.
std::string runShareText(double fraction) {
    // A slider's 0.7 is 0.69999…; the nudge keeps such a step from reading one lower.
    const double percent = std::trunc(fraction * 100 + 1e-9);
    return std::to_string(static_cast<long long>(percent)) + "% of the time";
}

} // namespace orvane
