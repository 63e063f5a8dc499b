/*
 * Turns one snapshot into proposals to lower priorities. The profile's own conditions come first
 * and can end the call early; then the processes are filtered, sorted by CPU and cut to the limit,
 * and only the survivors get their texts built. Nothing is changed in the system or remembered
 * between calls, so the same snapshot and context give the same list.
 */
#include "OrvaneMetrics/Policies/PerformanceProfile.hpp"
#include "OrvaneMetrics/Policies/ProtectedProcessPolicy.hpp"

#include <algorithm>
#include <cstdio>

namespace orvane {
namespace {

constexpr std::size_t suggestionLimit = 5;

// The first snprintf only measures, the second writes. The extra byte holds the terminator and is
// dropped at the end: "42" measures 2, takes a buffer of 3 and comes back with length 2. A failed
// measurement counts as 0 and gives an empty string. Strings must be passed as c_str(), since the
// arguments go through C varargs.
template <typename... Arguments> std::string printed(const char* format, Arguments... arguments) {
    const int size = std::snprintf(nullptr, 0, format, arguments...);
    std::string text(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, arguments...);
    text.pop_back();
    return text;
}

// `frontKnowable`: whether the session can tell the app in front, and so whether the
// process is known to work in the background.
PolicySuggestion lowerPriority(const ProcessSample& process, bool frontKnowable) {
    const double cpu = process.cpuPercent.value_or(0);
    return PolicySuggestion{
        .kind = PolicySuggestion::Kind::lowerPriority,
        .target = process.identity,
        .title = "Lower the priority of " + process.name,
        .reason = frontKnowable
                      ? printed("%s is using %.0f %% CPU in the background. Lowering its "
                                "priority is reversible and takes effect only if you approve it.",
                                process.name.c_str(), cpu)
                      : printed("%s is using %.0f %% CPU; the app in front cannot be known in "
                                "this session, so it may be the one you are using. Lowering its "
                                "priority is reversible and takes effect only if you approve it.",
                                process.name.c_str(), cpu),
        .evidence = {Evidence{"process",
                              printed("%s pid %d: %.0f %% CPU over %.0f s", process.name.c_str(),
                                      process.identity.pid, cpu, process.intervalSeconds),
                              "/proc/<pid>/stat"}},
    };
}

} // namespace

std::vector<PolicySuggestion>
PerformanceProfile::suggestions(const SystemSnapshot& snapshot,
                                const ProtectionContext& context) const {
    // Must stay first: the loop below dereferences the limit without another check.
    if (!suggestBackgroundAboveCPUPercent) {
        return {};
    }
    if (suggestOnlyOnBattery && snapshot.battery.state != ChargingState::discharging) {
        return {};
    }
    // Relies on milder thermal states comparing lower than worse ones.
    if (suggestAtThermalState && snapshot.thermal.state < *suggestAtThermalState) {
        return {};
    }
    // Points into snapshot.processes, which stays unchanged during the call, so no sample is
    // copied.
    std::vector<const ProcessSample*> candidates;
    for (const auto& process : snapshot.processes) {
        if (process.cpuPercent.value_or(0) < *suggestBackgroundAboveCPUPercent) {
            continue;
        }
        if (!ProtectedProcessPolicy::evaluate(process, context, false, false).isAllowed()) {
            continue;
        }
        // Without a known frontmost process nothing is skipped here; the wording chosen by
        // lowerPriority then warns that the process may be the one in use.
        if (context.frontmostPID && process.identity.pid == *context.frontmostPID) {
            continue;
        }
        candidates.push_back(&process);
    }
    // Loads of 80, 95 and 80 become 95, then the first 80, then the second. Sorting has to come
    // before the cut, or busier processes late in the snapshot could be lost.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto* a, const auto* b) {
        return a->cpuPercent.value_or(0) > b->cpuPercent.value_or(0);
    });
    if (candidates.size() > suggestionLimit) {
        candidates.resize(suggestionLimit);
    }
    std::vector<PolicySuggestion> result;
    for (const auto* process : candidates) {
        result.push_back(lowerPriority(*process, context.frontmostKnowable));
    }
    return result;
}

} // namespace orvane
