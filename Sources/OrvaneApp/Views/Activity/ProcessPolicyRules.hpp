#pragma once
// The policy entries of a process row's actions menu, and the texts of the sheet that confirms a
// policy before the model applies it.

#include "OrvaneMetrics/Policies/ActivePolicy.hpp"
#include "OrvaneMetrics/Policies/PolicyKind.hpp"
#include "OrvaneMetrics/Policies/ProtectionContext.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// "Background priority", "CPU throttling", "Lower priority (nice)".
std::string_view policyKindLabel(PolicyKind kind);

// One policy entry of the menu. An entry with neither a request nor a removal is a line of text
// that cannot be chosen.
struct PolicyMenuEntry {
    std::string title;
    // Opens the confirmation for this kind.
    std::optional<PolicyKind> request;
    // Clears the row's policy at once.
    bool removes = false;

    bool enabled() const { return request || removes; }
    friend bool operator==(const PolicyMenuEntry&, const PolicyMenuEntry&) = default;
};

// The row's entries: only "Remove …" while a policy is in force; otherwise the reason a
// protected process gets none, or background priority and the throttle entry (or why there is
// none). `context` is taken afresh for every menu; the engine checks again when it acts.
std::vector<PolicyMenuEntry> policyMenuEntries(const ProcessSample& process,
                                               const std::optional<ActivePolicy>& active,
                                               bool throttlingEnabled,
                                               const ProtectionContext& context);

// The first active policy of this very process (same pid and start time).
std::optional<ActivePolicy> activePolicyOf(const ProcessSample& process,
                                           const std::vector<ActivePolicy>& policies);

// The confirmation sheet.
std::string policyConfirmTitle(PolicyKind kind, const ProcessSample& process);
// "PID 812 · /usr/bin/tool", or the name without a path.
std::string policyConfirmSubtitle(const ProcessSample& process);
std::string_view policyConfirmButton(PolicyKind kind);
// "50% of the time" for a run share of 0.5, truncated toward zero.
std::string runShareText(double fraction);

namespace PolicyConfirmText {
inline constexpr double fractionFrom = 0.1;
inline constexpr double fractionTo = 0.9;
inline constexpr double fractionStep = 0.1;
inline constexpr double initialFraction = 0.5;
inline constexpr const char* backgroundExplanation =
    "The system will schedule this process at the lowest priority and throttle its disk I/O. "
    "It keeps running, just slower when other work competes. This does not set a CPU "
    "percentage limit.";
inline constexpr const char* reversible = "Fully reversible: remove the policy here, or it is "
                                          "restored automatically when Kestrin quits.";
inline constexpr const char* letItRun = "Let it run about";
inline constexpr const char* runFraction = "Run fraction";
inline constexpr const char* approximate = "This is approximate: the real CPU share will differ.";
inline constexpr const char* cancel = "Cancel";
} // namespace PolicyConfirmText

} // namespace orvane
