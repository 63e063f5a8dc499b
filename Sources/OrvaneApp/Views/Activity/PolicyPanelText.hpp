#pragma once
// The texts of the Limits tab: the CPU limits card, the policies in force, the profile and its
// suggestions.

#include "OrvaneMetrics/CPULimits/CPULimitRule.hpp"
#include "OrvaneMetrics/Policies/ActivePolicy.hpp"
#include "OrvaneMetrics/Policies/PolicySuggestion.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// --- CPU limits card ---
// "at most 150 %" (the limit truncated to a whole number).
std::string cpuLimitText(const CPULimitRule& rule);
// "not running: applies when it starts", or "now 41 % in 3 processes" over the processes the
// rule matches, followed by why the limit cannot apply to one of them where it cannot
// ("… · not limited: xz (pid 42): Owned by another user …").
std::string cpuLimitUseText(const CPULimitRule& rule, const std::vector<ProcessSample>& processes,
                            const std::optional<std::string>& refusal = std::nullopt);
// "Set limit" needs a name that is not only blanks and tabs.
bool canSetCPULimit(std::string_view app);
// The stepper's label: "55 %".
std::string cpuLimitStepperText(double percent);

namespace CPULimitsText {
inline constexpr const char* title = "CPU limit per app";
inline constexpr const char* explanation =
    "A limit applies to the app and its helper processes together, whenever it runs. 100 % is "
    "one processor core. Kestrin limits by pausing and resuming the app's processes many times "
    "a second; the result is approximate.";
inline constexpr const char* placeholder = "App name, for example Google Chrome";
inline constexpr const char* setLimit = "Set limit";
inline constexpr const char* remove = "Remove";
inline constexpr double initialPercent = 50;
inline constexpr double stepFrom = 5;
inline constexpr double stepTo = 1600;
inline constexpr double step = 5;
} // namespace CPULimitsText

// --- Policies in force ---
// "background priority", "throttled to about 30% run time (approximate)", "nice 10".
std::string describePolicy(const ActivePolicy& policy);
// "PID 812 · background priority · since 2:04 PM", with " · ends 2:34 PM" when it expires.
std::string policyRowLine(const ActivePolicy& policy);
// "Forget" for a nice policy (it cannot be undone), "Remove" for the others.
std::string_view policyRowButton(const ActivePolicy& policy);

// --- Profile suggestions ---
// The process a suggestion's "Review…" acts on: a lower-priority suggestion whose target still
// runs with the same start time.
std::optional<ProcessSample> suggestionProcess(const PolicySuggestion& suggestion,
                                               const std::vector<ProcessSample>& processes);
// "Run Editor at background priority?"
std::string suggestionDialogTitle(const ProcessSample& process);

namespace PolicyPanelText {
inline constexpr const char* policiesTitle = "Active process policies";
inline constexpr const char* revertAll = "Revert all";
inline constexpr const char* nothingLimited = "Nothing is being limited";
inline constexpr const char* nothingLimitedMessage =
    "Policies you apply from the process list appear here. They are reverted when Kestrin quits, "
    "and by a watchdog if it crashes.";
inline constexpr const char* niceNote = "cannot be undone without admin rights";
inline constexpr const char* profilePrefix = "Profile: ";
inline constexpr const char* custom = "Custom";
inline constexpr const char* profileNote = "A profile changes how often Kestrin samples, when it "
                                           "alerts, and which suggestions it makes. It never "
                                           "limits a process by itself.";
inline constexpr const char* suggestionsTitle = "Suggestions from this profile";
inline constexpr const char* noSuggestions = "No suggestions right now";
inline constexpr const char* noSuggestionsMessage =
    "Nothing currently matches this profile's thresholds.";
inline constexpr const char* review = "Review…";
inline constexpr const char* dialogMessage = "It keeps running at the lowest scheduling priority "
                                             "until you remove the policy or quit Kestrin.";
inline constexpr const char* lowerPriority = "Lower priority (reversible)";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* limitsTitle = "What Kestrin can and cannot limit";
inline constexpr const char* limitsText =
    "Kestrin limits by pausing and resuming the program, and sets no per-process memory cap. "
    "What an app may do to another process of the same user: lower its scheduling priority "
    "(reversible background "
    "class), raise its nice value (cannot be lowered again without administrator rights), and "
    "pause/resume it. Kestrin never touches system, security, audio or other users' processes, "
    "or the app in front.";
// The same where the session cannot tell the app in front.
inline constexpr const char* limitsTextWithoutFront =
    "Kestrin limits by pausing and resuming the program, and sets no per-process memory cap. "
    "What an app may do to another process of the same user: lower its scheduling priority "
    "(reversible background "
    "class), raise its nice value (cannot be lowered again without administrator rights), and "
    "pause/resume it. Kestrin never touches system, security, audio or other users' processes. "
    "The app in front cannot be known in this session, so it is not spared.";
} // namespace PolicyPanelText

} // namespace orvane
