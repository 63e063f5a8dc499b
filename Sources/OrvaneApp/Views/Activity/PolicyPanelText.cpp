/*
 * Turns CPU limit rules, active policies and suggestions into the wording of the Limits tab, and
 * finds the process a suggestion refers to. The functions keep no state and leave their arguments
 * unchanged, so they can be called in any order. Percentages go through one helper that cuts them
 * to whole numbers, and absent optional values are either replaced by a default or left out of the
 * text.
 */
#include "OrvaneApp/Views/Activity/PolicyPanelText.hpp"

#include "OrvaneApp/Text/TimeText.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr const char* dot = " · ";

// A whole number truncated toward zero; the nudge keeps a share such as 0.3 × 100
// (29.999…) from reading one lower.
long long truncated(double value, double nudge = 0) {
    // The value must be finite and fit a long long, since the cast is undefined otherwise;
    // cpuLimitUseText() drops non-finite readings before they get here.
    return static_cast<long long>(std::trunc(value + nudge));
}

bool blank(char ch) {
    return ch == ' ' || ch == '\t';
}

} // namespace

std::string cpuLimitText(const CPULimitRule& rule) {
    return "at most " + std::to_string(truncated(rule.limitPercent)) + " %";
}

std::string cpuLimitUseText(const CPULimitRule& rule, const std::vector<ProcessSample>& processes,
                            const std::optional<std::string>& refusal) {
    std::size_t count = 0;
    double sum = 0;
    for (const auto& process : processes) {
        if (rule.matches(process)) {
            // A matching process counts even without a usable reading, which adds 0. Readings of
            // 12.4, none and 29.1 sum to 41.5 and give \"now 41 % in 3 processes\".
            ++count;
            const double cpu = process.cpuPercent.value_or(0);
            sum += std::isfinite(cpu) ? cpu : 0;
        }
    }
    if (count == 0) {
        return "not running: applies when it starts";
    }
    std::string text = "now " + std::to_string(truncated(sum)) + " % in " + std::to_string(count) +
                       (count == 1 ? " process" : " processes");
    if (refusal) {
        text += dot + std::string("not limited: ") + *refusal;
    }
    return text;
}

bool canSetCPULimit(std::string_view app) {
    // all_of is true for an empty range, so an empty name is refused like a blank one.
    return !std::all_of(app.begin(), app.end(), blank);
}

std::string cpuLimitStepperText(double percent) {
    return std::to_string(truncated(percent)) + " %";
}

std::string describePolicy(const ActivePolicy& policy) {
    switch (policy.kind) {
    case PolicyKind::background:
        return "background priority";
    case PolicyKind::throttle:
        // A policy without a run fraction reads as 50%.
        return "throttled to about " +
               std::to_string(truncated(policy.runFraction.value_or(0.5) * 100, 1e-9)) +
               "% run time (approximate)";
    case PolicyKind::nice:
        return "nice " + std::to_string(policy.niceValue.value_or(0));
    }
    // Reached only by a kind that has no case above.
    return "background priority";
}

std::string policyRowLine(const ActivePolicy& policy) {
    std::string line = "PID " + std::to_string(policy.pid) + dot + describePolicy(policy) + dot +
                       "since " + TimeText::shortTime(policy.appliedAt);
    if (policy.expiresAt) {
        line += dot + std::string("ends ") + TimeText::shortTime(*policy.expiresAt);
    }
    return line;
}

std::string_view policyRowButton(const ActivePolicy& policy) {
    return policy.kind == PolicyKind::nice ? "Forget" : "Remove";
}

std::optional<ProcessSample> suggestionProcess(const PolicySuggestion& suggestion,
                                               const std::vector<ProcessSample>& processes) {
    // The target is tested first because the search below dereferences it.
    if (suggestion.kind != PolicySuggestion::Kind::lowerPriority || !suggestion.target) {
        return std::nullopt;
    }
    const auto found =
        std::find_if(processes.begin(), processes.end(), [&suggestion](const ProcessSample& p) {
            return p.identity == *suggestion.target;
        });
    // Returns a copy, so the result stays usable after the process list is replaced.
    return found == processes.end() ? std::nullopt : std::optional(*found);
}

std::string suggestionDialogTitle(const ProcessSample& process) {
    return "Run " + process.name + " at background priority?";
}

} // namespace orvane
