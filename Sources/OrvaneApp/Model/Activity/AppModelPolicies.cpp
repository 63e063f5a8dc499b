/*
 * Applies the stored CPU limits to each snapshot's processes and carries out what the user asks
 * for: a limit set or removed, a policy on one process, an application asked to quit. The rules
 * live in the store and are cached in cpuLimits_ with the time they were read, and setting or
 * removing a limit refreshes that cache at once. The shares applied in one pass are kept for the
 * next, which plans from them and knows by them that something may still need releasing. Results
 * are told in the activity area.
 */
#include "OrvaneApp/Model/Activity/PolicyFailureText.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/Cleanup/ProcessSignal.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitGovernor.hpp"
#include "Platform/Trim.hpp"

#include <csignal>
#include <cstdio>
#include <set>

namespace orvane {

namespace {

// Bounds how old the cached rules may get: read at second 100, they still serve a snapshot at 105
// and are read again by one at 106.
constexpr double rulesRereadSeconds = 5;

// The freshness of a policy confirmation is checked by the policy engine against the
// system's clock, so the confirmation is stamped by that clock too.
UserAuthorization policyAuthorization(PolicyKind kind, const ProcessSample& process,
                                      bool suggestedByAssistant) {
    return UserAuthorization(ProcessPolicyEngine::scope(kind, process.identity),
                             suggestedByAssistant, Date::now());
}

// Takes off spaces and tabs only. It serves the emptiness check and the failure sentence; the rule
// itself is built from the name as given.
std::string trimmedOfBlanks(const std::string& text) {
    return std::string(platform::trimmed(text, " \t"));
}

std::string cpuLimitRefusalText(const ProcessSample& process, std::string reason) {
    return process.name + " (pid " + std::to_string(process.identity.pid) +
           "): " + std::move(reason);
}

} // namespace

// Can be called before every use, since it returns at once when the store is open. On failure
// cpuLimitStore_ stays null, so callers have to test it afterwards.
void AppModel::ensureCPULimitStore() {
    if (cpuLimitStore_) {
        return;
    }
    try {
        setCpuLimitStore(std::make_shared<CPULimitStore>(services_.db));
    } catch (const std::exception&) {
        // Limits stay unenforced; the next snapshot tries again.
    }
}

void AppModel::enforceCPULimits(const SystemSnapshot& snapshot) {
    ensureCPULimitStore();
    const Date now = clock_.now();
    if (now.secondsSince(cpuLimitsLoadedAt_) > rulesRereadSeconds && cpuLimitStore_) {
        setCpuLimits(cpuLimitStore_->all());
        setCpuLimitsLoadedAt(now);
    }
    // Both must be empty to stop here. When the last rule has just gone but shares remain from the
    // pass before, the code below still has to run to reach releaseLimits.
    if (cpuLimits_.empty() && cpuLimitShares_.empty()) {
        setCpuLimitRefusals({});
        return;
    }
    auto& policies = *services_.policyEngine;
    const auto plan = CPULimitGovernor::plan(cpuLimits_, snapshot.processes, cpuLimitShares_);
    // Built anew in each pass, so a process that has left the plan also leaves the shares and
    // refusals shown.
    CPULimitShares shares;
    CPULimitRefusals refusals;
    std::set<std::string> keep;
    for (const auto& target : plan) {
        const auto context = ProtectionContext::current();
        if (auto refusal = policies.limitRefusal(target.process, context)) {
            // The key is the rule's, not the process's: when a rule matches three refused
            // processes, the first one's sentence is kept.
            refusals.try_emplace(target.rule.key,
                                 cpuLimitRefusalText(target.process, std::move(*refusal)));
        }
        const bool applied =
            policies.applyLimit(target.process, target.runFraction, target.rule.key, context);
        // A fraction of 1 leaves the process its full run time, so it counts as no limit; 0.5 is
        // remembered as a share and its scope is kept.
        if (applied && target.runFraction < 1) {
            shares[target.process.identity.key()] = target.runFraction;
            keep.insert(ProcessPolicyEngine::scope(PolicyKind::throttle, target.process.identity));
        }
    }
    // Runs after the loop, when the set of scopes still limited is complete, and also with an
    // empty set if nothing is limited any more.
    policies.releaseLimits(keep);
    setCpuLimitShares(shares);
    setCpuLimitRefusals(refusals);
}

// Goes from check to save to audit to reload, and returns early with a sentence when the rule is
// refused or can't be saved. A blank name returns without one.
void AppModel::setCPULimit(const std::string& app, double percent) {
    if (trimmedOfBlanks(app).empty()) {
        return;
    }
    ensureCPULimitStore();
    // Optional because the rule's constructor can throw PolicyFailure, and the rule is needed
    // after the try block.
    std::optional<CPULimitRule> rule;
    try {
        rule.emplace(app, percent, true, clock_.now());
    } catch (const PolicyFailure& failure) {
        tellProblem(ActionArea::activity, orvane::describe(failure, trimmedOfBlanks(app)));
        return;
    }
    // Without a rule table nothing can be kept; saying so beats showing a limit that is gone
    // at the next start.
    if (!cpuLimitStore_) {
        tellProblem(ActionArea::activity,
                    std::string("Could not save the CPU limit: the database is not "
                                "available."));
        services_.audit->record({.actor = AuditActor::user,
                                 .action = "cpu-limit-set",
                                 .target = rule->app,
                                 .outcome = AuditOutcome::failed,
                                 .detail = "the database is not available"});
        setCpuLimits({});
        return;
    }
    try {
        cpuLimitStore_->set(*rule);
    } catch (const std::exception& error) {
        tellProblem(ActionArea::activity,
                    "Could not save the CPU limit: " + std::string(error.what()));
        return;
    }
    char detail[64];
    // Rounded to whole percent for the audit text only: 33.3 is recorded as "33 % of one core",
    // while the stored rule keeps its value.
    std::snprintf(detail, sizeof detail, "%.0f %% of one core", rule->limitPercent);
    services_.audit->record({.actor = AuditActor::user,
                             .action = "cpu-limit-set",
                             .target = rule->app,
                             .outcome = AuditOutcome::succeeded,
                             .detail = detail});
    // Read back at once, so the list shows the new rule and the next snapshot enforces it without
    // waiting for the reread interval.
    setCpuLimits(cpuLimitStore_->all());
    setCpuLimitsLoadedAt(clock_.now());
    // A limit stops and continues the process; the watchdog continues it if Kestrin crashes.
    if (!services_.policyEngine->ensureWatchdog()) {
        // Saved, but without the watchdog's safety net.
        tellOutcome(ActionArea::activity,
                    std::string("CPU limit saved for ") + rule->app + ". " + watchdogWarning, {},
                    true);
    }
}

// Removes the rule only and touches no process. Processes already limited are dealt with by the
// next enforceCPULimits, which still reaches releaseLimits while cpuLimitShares_ is not empty.
// With no store, or no such rule, the audit says refused.
void AppModel::removeCPULimit(const std::string& app) {
    const bool removed = cpuLimitStore_ && cpuLimitStore_->remove(app);
    services_.audit->record({.actor = AuditActor::user,
                             .action = "cpu-limit-remove",
                             .target = app,
                             .outcome = removed ? AuditOutcome::succeeded : AuditOutcome::refused});
    setCpuLimits(cpuLimitStore_ ? cpuLimitStore_->all() : std::vector<CPULimitRule>{});
    setCpuLimitsLoadedAt(clock_.now());
}

// Applies one policy to one process and tells a single sentence, whether it worked or not.
// runFraction counts for throttling only; the other kinds ignore it.
void AppModel::applyPolicy(PolicyKind kind, const ProcessSample& process, double runFraction,
                           bool suggestedByAssistant) {
    const auto authorization = policyAuthorization(kind, process, suggestedByAssistant);
    auto& policies = *services_.policyEngine;
    // Asked for before the policy is applied, so the watchdog is there when a process is first
    // stopped. A missing one does not prevent the change, it only adds the warning.
    const bool watchdogMissing = !policies.ensureWatchdog();
    const auto context = ProtectionContext::current();
    std::string message;
    bool failed = false;
    try {
        std::string label;
        switch (kind) {
        case PolicyKind::background:
            policies.applyBackground(process, authorization, context);
            label = "Background priority";
            break;
        case PolicyKind::throttle:
            policies.startThrottle(process, runFraction, authorization, context);
            label = "CPU throttling";
            break;
        case PolicyKind::nice:
            policies.applyNice(process, 10, true, authorization, context);
            label = "Lower priority (nice)";
            break;
        }
        message = label + " applied to " + process.name + ".";
    } catch (const PolicyFailure& failure) {
        message = orvane::describe(failure, process.name);
        failed = true;
    } catch (const std::exception& error) {
        message = "Could not change " + process.name + ": " + error.what();
        failed = true;
    }
    // The warning follows the result, so both stay in the one line the screens show; applied
    // without the watchdog's safety net is not all that was asked, as for a CPU limit.
    if (watchdogMissing) {
        message += std::string(" ") + watchdogWarning;
    }
    tellOutcome(ActionArea::activity, message, {}, failed || watchdogMissing);
    // Read back after a failure too, so the list shown is what the engine holds.
    setActivePolicies(policies.activePolicies());
}

// Tries the session bus first and falls back to SIGTERM when there is no application ID, no way to
// ask, or the request is turned down. Success means the request was delivered, not that the
// application has ended.
void AppModel::quitApp(const std::string& name) {
    // Desktop applications here are the processes that belong to an installed application (a
    // desktop entry, a flatpak, a snap); the others show no window that could be asked to
    // close.
    std::vector<const ProcessSample*> members;
    // The members are pointers into snapshot_, so the snapshot must not be replaced while they are
    // in use.
    for (const auto& process : snapshot_.processes) {
        if ((process.appName == name || process.name == name) &&
            (process.bundleID || process.bundlePath)) {
            members.push_back(&process);
        }
    }
    if (members.empty()) {
        tellProblem(ActionArea::activity,
                    name +
                        " has no app that can be asked to quit; see Activity for its processes.");
        return;
    }
    std::set<std::int32_t> memberPIDs;
    std::optional<std::string> applicationID;
    for (const auto* member : members) {
        memberPIDs.insert(member->identity.pid);
        // The first member with an ID speaks for the whole application.
        if (!applicationID && member->bundleID) {
            applicationID = member->bundleID;
        }
    }
    bool accepted = false;
    std::string detail;
    if (applicationID && services_.askApplicationToQuit &&
        services_.askApplicationToQuit(*applicationID)) {
        accepted = true;
        detail = "asked " + *applicationID + " over the session bus";
    } else {
        // Its helpers follow their main process; signalled together, they could leave it
        // waiting on a helper that is already gone.
        for (const auto* member : members) {
            // With pid 100 started by pid 1 and pid 101 started by 100, only 100 is signalled.
            if (memberPIDs.contains(member->parentPID)) {
                continue;
            }
            if (signalOwnProcess(member->identity, SIGTERM) == SignalOutcome::delivered) {
                accepted = true;
                // Two delivered signals read "SIGTERM to pid 100, 200"; with none the detail stays
                // empty.
                detail += (detail.empty() ? "SIGTERM to pid " : ", ") +
                          std::to_string(member->identity.pid);
            }
        }
    }
    services_.audit->record({.actor = AuditActor::user,
                             .action = "quit-app",
                             .target = name,
                             .outcome = accepted ? AuditOutcome::succeeded : AuditOutcome::failed,
                             .detail = detail});
    tellOutcome(ActionArea::activity,
                accepted ? "Asked " + name + " to quit."
                         : name + " did not accept the request to quit.",
                {}, !accepted);
}

} // namespace orvane
