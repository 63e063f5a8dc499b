/*
 * Keeps per-app CPU limits: stores the user's rules and applies them to the running processes at
 * each system snapshot. Setting or removing a rule writes to the store, records an audit entry and
 * reloads the cached rules, but touches no process; the next snapshot does that. Each snapshot
 * pass plans from the cached rules and the shares of the previous pass, has the engine apply the
 * plan, then replaces both the shares and the refusals. The store is opened on demand, so an
 * unavailable database leaves the area without rules instead of failing.
 */
#include "OrvaneApp/Model/Activity/PolicyFailureText.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitGovernor.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"
#include "Platform/Trim.hpp"

#include <cstdio>
#include <optional>
#include <set>

namespace orvane {

namespace {

// Age in seconds past which a snapshot reads the rules again: loaded at 100, they are still reused
// at 105 and read anew at 105.1. Setting or removing a rule reloads them at once and restarts this
// count.
constexpr double rulesRereadSeconds = 5;

std::string trimmedOfBlanks(const std::string& text) {
    return std::string(platform::trimmed(text, " \t"));
}

std::string cpuLimitRefusalText(const ProcessSample& process, std::string reason) {
    return process.name + " (pid " + std::to_string(process.identity.pid) +
           "): " + std::move(reason);
}

} // namespace

void PolicyModel::ensureCPULimitStore() {
    if (cpuLimitStore_) {
        return;
    }
    try {
        setCpuLimitStore(std::make_shared<CPULimitStore>(db_));
    } catch (const std::exception&) {
        // Limits stay unenforced; the next snapshot tries again.
    }
}

void PolicyModel::enforceCPULimits(const SystemSnapshot& snapshot) {
    ensureCPULimitStore();
    const Date now = clock_.now();
    // The load time is stamped only after a real read, so while the store is missing the rules
    // stay due and are read on the first pass that has one.
    if (now.secondsSince(cpuLimitsLoadedAt_) > rulesRereadSeconds && cpuLimitStore_) {
        setCpuLimits(cpuLimitStore_->all());
        setCpuLimitsLoadedAt(now);
    }
    // Both must be empty to stop here. When the last rule was just removed, shares from the
    // previous pass remain, and the pass has to go on so that releaseLimits runs with nothing to
    // keep.
    if (cpuLimits_.empty() && cpuLimitShares_.empty()) {
        setCpuLimitRefusals({});
        return;
    }
    const auto plan = CPULimitGovernor::plan(cpuLimits_, snapshot.processes, cpuLimitShares_);
    CPULimitShares shares;
    CPULimitRefusals refusals;
    std::set<std::string> keep;
    // The facts gathered with this snapshot, off the GUI thread, weigh every target of it.
    const ProtectionContext& context = protection_;
    for (const auto& target : plan) {
        if (auto refusal = engine_->limitRefusal(target.process, context)) {
            // Several processes can match one rule; try_emplace keeps the first refusal for that
            // rule's key and drops later ones.
            refusals.try_emplace(target.rule.key,
                                 cpuLimitRefusalText(target.process, std::move(*refusal)));
        }
        const bool applied =
            engine_->applyLimit(target.process, target.runFraction, target.rule.key, context);
        // A fraction of 1 is no throttling, so a target at 0.5 enters both the shares and the keep
        // set, while one at 1 enters neither and its scope is missing when limits are released.
        if (applied && target.runFraction < 1) {
            shares[target.process.identity.key()] = target.runFraction;
            keep.insert(ProcessPolicyEngine::scope(PolicyKind::throttle, target.process.identity));
        }
    }
    // Must follow the loop, because the keep set is complete only once every target was handled.
    engine_->releaseLimits(keep);
    setCpuLimitShares(shares);
    setCpuLimitRefusals(refusals);
}

void PolicyModel::setCPULimit(const std::string& app, double percent) {
    if (trimmedOfBlanks(app).empty()) {
        return;
    }
    ensureCPULimitStore();
    std::optional<CPULimitRule> rule;
    try {
        // Building the rule validates it: a PolicyFailure thrown here ends the call before
        // anything is stored. The app name goes in as given; the trimmed form serves only the
        // blank check and the failure text.
        rule.emplace(app, percent, true, clock_.now());
    } catch (const PolicyFailure& failure) {
        tellActivity(orvane::describe(failure, trimmedOfBlanks(app)), true);
        return;
    }
    // Without a rule table nothing can be kept; saying so beats showing a limit that is gone
    // at the next start.
    if (!cpuLimitStore_) {
        tellActivity("Could not save the CPU limit: the database is not available.", true);
        audit_->record({.actor = AuditActor::user,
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
        tellActivity("Could not save the CPU limit: " + std::string(error.what()), true);
        return;
    }
    char detail[64];
    // Rounds to whole percent for the audit entry, so 49.6 reads "50 % of one core".
    std::snprintf(detail, sizeof detail, "%.0f %% of one core", rule->limitPercent);
    audit_->record({.actor = AuditActor::user,
                    .action = "cpu-limit-set",
                    .target = rule->app,
                    .outcome = AuditOutcome::succeeded,
                    .detail = detail});
    setCpuLimits(cpuLimitStore_->all());
    setCpuLimitsLoadedAt(clock_.now());
    // A limit stops and continues the process; the watchdog continues it if Kestrin crashes.
    if (!engine_->ensureWatchdog()) {
        // Saved, but without the watchdog's safety net.
        tellActivity(std::string("CPU limit saved for ") + rule->app + ". " + watchdogWarning,
                     true);
    }
}

void PolicyModel::removeCPULimit(const std::string& app) {
    // A missing store and a rule the store did not remove both give false, and both are audited as
    // refused. A process still throttled keeps its share until the next snapshot pass.
    const bool removed = cpuLimitStore_ && cpuLimitStore_->remove(app);
    audit_->record({.actor = AuditActor::user,
                    .action = "cpu-limit-remove",
                    .target = app,
                    .outcome = removed ? AuditOutcome::succeeded : AuditOutcome::refused});
    setCpuLimits(cpuLimitStore_ ? cpuLimitStore_->all() : std::vector<CPULimitRule>{});
    setCpuLimitsLoadedAt(clock_.now());
}

} // namespace orvane
