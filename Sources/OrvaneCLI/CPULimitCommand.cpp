#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/EnginePair.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitGovernor.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitStore.hpp"
#include "OrvaneMetrics/Policies/PolicyStateFile.hpp"
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"
#include "OrvaneMetrics/Policies/ProtectedProcessPolicy.hpp"
#include "OrvaneMetrics/Policies/ProtectionContext.hpp"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace orvane::cli {

namespace {

struct LimitStores {
    AppPaths paths;
    std::shared_ptr<Database> db;
    std::shared_ptr<CPULimitStore> rules;
    std::shared_ptr<AuditLog> audit;

    static LimitStores open() {
        LimitStores stores;
        stores.paths = AppPaths::defaultPaths();
        stores.paths.ensure();
        stores.db = Database::open(stores.paths.database());
        stores.rules = std::make_shared<CPULimitStore>(stores.db);
        stores.audit = std::make_shared<AuditLog>(stores.db);
        return stores;
    }
};

JSONValue ruleList(const CPULimitStore& store) {
    JSONValue::Array rules;
    for (const auto& rule : store.all()) {
        rules.push_back(JSONValue::object(
            {{"app", rule.app}, {"limit_percent", rule.limitPercent}, {"enabled", rule.enabled}}));
    }
    return rules;
}

int printUsage(const char* text) {
    printJSON(JSONValue::object({{"error", text}}));
    return 64;
}

int set(const Arguments& rest, const LimitStores& stores) {
    const auto percent = rest.size() >= 3 ? decimalNumber(rest[2]) : std::nullopt;
    if (!percent || !std::isfinite(*percent) || *percent <= 0) {
        return printUsage(
            "usage: cpu-limit set <app name or bundle id> <percent> (a number above 0)");
    }
    const CPULimitRule rule(rest[1], *percent, /*enabled=*/true, Date::now());
    // A rule no process could ever be limited by is refused now, with the reason the
    // governor would give, rather than stored to do nothing.
    if (const auto refusal = ProtectedProcessPolicy::nameRefusal(rule.app)) {
        stores.audit->record({.actor = AuditActor::user,
                              .action = "cpu-limit-set",
                              .target = rule.app,
                              .outcome = AuditOutcome::refused,
                              .detail = *refusal});
        printJSON(JSONValue::object(
            {{"error", rule.app + " is never limited: " + *refusal}, {"app", rule.app}}));
        return 1;
    }
    stores.rules->set(rule);
    char detail[64];
    std::snprintf(detail, sizeof detail, "%.0f %% of one core (command line)", rule.limitPercent);
    stores.audit->record({.actor = AuditActor::user,
                          .action = "cpu-limit-set",
                          .target = rule.app,
                          .outcome = AuditOutcome::succeeded,
                          .detail = detail});
    printJSON(JSONValue::object(
        {{"set", JSONValue::object({{"app", rule.app}, {"limit_percent", rule.limitPercent}})},
         {"limits", ruleList(*stores.rules)}}));
    return 0;
}

int remove(const Arguments& rest, const LimitStores& stores) {
    if (rest.size() < 2) {
        return printUsage("usage: cpu-limit remove <app>");
    }
    const bool removed = stores.rules->remove(rest[1]);
    stores.audit->record({.actor = AuditActor::user,
                          .action = "cpu-limit-remove",
                          .target = rest[1],
                          .outcome = removed ? AuditOutcome::succeeded : AuditOutcome::refused});
    printJSON(JSONValue::object({{"removed", removed}, {"limits", ruleList(*stores.rules)}}));
    return 0;
}

// The processes other live owners (a running desktop application, another governor) hold
// policies on: this governor leaves them to their owner rather than fight over them.
std::set<std::string> heldByOthers(const AppPaths& paths, const std::filesystem::path& ownState) {
    std::set<std::string> held;
    for (const auto& file : PolicyStateFile::all(paths.root)) {
        if (file == ownState) {
            continue;
        }
        if (const auto state = PolicyStateFile::load(file)) {
            for (const auto& policy : state->entries) {
                held.insert(policy.identity().key());
            }
        }
    }
    return held;
}

// Blocked in every thread (the engines' threads inherit the mask), so they arrive only
// through `sigwait` on the thread that reverts.
sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// Holds `passing` until the process is gone, so no pass applies anything after the revert.
[[noreturn]] void revertAndEnd(std::mutex& passing, ProcessPolicyEngine& policies) {
    const std::lock_guard lock(passing);
    policies.shutdown();
    endSuccessfully();
}

// The watchdog built and installed beside the tool: it continues what this run stopped when
// the run is killed, so no process stays frozen.
std::filesystem::path watchdogBesideTool() {
    std::error_code error;
    const auto tool = std::filesystem::canonical("/proc/self/exe", error);
    return tool.parent_path() / "kestrin-watchdog";
}

// One governor pass per snapshot until the engine's stream ends; rules are read again for
// every pass, so changes made meanwhile apply from the next snapshot on.
void govern(MetricsEngine& engine, const LimitStores& stores, ProcessPolicyEngine& policies,
            std::mutex& passing) {
    auto snapshots = engine.snapshots();
    std::map<std::string, double> current;
    // Processes a rule names but no limit may reach, each told once with the reason.
    std::set<std::string> exemptionsShown;
    while (const auto snapshot = snapshots.next()) {
        const auto rules = stores.rules->all();
        const auto others = heldByOthers(stores.paths, policies.statePath());
        const std::lock_guard lock(passing);
        std::map<std::string, double> next;
        std::set<std::string> kept;
        for (const auto& target : CPULimitGovernor::plan(rules, snapshot->processes, current)) {
            const std::string key = target.process.identity.key();
            if (others.contains(key)) {
                continue;
            }
            const ProtectionContext context = ProtectionContext::current();
            if (const auto refusal = policies.limitRefusal(target.process, context)) {
                if (exemptionsShown.insert(key).second) {
                    printProgress("not limiting " + target.process.name + " (pid " +
                                  std::to_string(target.process.identity.pid) + "): " + *refusal);
                }
            }
            const bool applied =
                policies.applyLimit(target.process, target.runFraction, target.rule.key, context);
            if (applied && target.runFraction < 1) {
                next[key] = target.runFraction;
                kept.insert(
                    ProcessPolicyEngine::scope(PolicyKind::throttle, target.process.identity));
            }
        }
        policies.releaseLimits(kept);
        current = std::move(next);
    }
}

[[noreturn]] void run(const LimitStores& stores) {
    // Before any engine exists, so that every thread they start inherits the mask.
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const EnginePair pair = makeEngine();
    const auto watchdog = watchdogBesideTool();
    ProcessPolicyEngine policies(stores.paths, stores.audit,
                                 {.experimentalThrottlingEnabled = false,
                                  .maxThrottleDuration = 1800,
                                  .throttlePeriod = 0.2,
                                  .allowSystemBinaries = false},
                                 {}, watchdog);
    policies.recoverFromPreviousRun();
    if (::access(watchdog.c_str(), X_OK) != 0) {
        printProgress("kestrin: " + watchdog.string() +
                      " is missing; should this run be killed, a process it has just paused stays "
                      "paused until the next run");
    }

    // A pass holds this while it changes policies, so the revert never interleaves with one
    // and nothing is applied after it.
    std::mutex passing;
    // Never joined: the process ends on this thread, so nothing it refers to is destroyed.
    std::thread([&] {
        int received = 0;
        sigwait(&signals, &received);
        revertAndEnd(passing, policies);
    }).detach();

    pair.engine->start();
    printProgress("enforcing " + std::to_string(stores.rules->all().size()) +
                  " CPU limit(s); Ctrl-C releases everything");

    try {
        govern(*pair.engine, stores, policies, passing);
    } catch (const std::exception& error) {
        // Ending here, not in the dispatcher, keeps the lock and the engine alive until the
        // process is gone, so no throttled process is left stopped.
        const std::lock_guard lock(passing);
        policies.shutdown();
        printJSON(JSONValue::object({{"error", error.what()}}));
        endWithStatus(1);
    }
    // The engine stopped sampling; no process is left stopped by us when we go.
    revertAndEnd(passing, policies);
}

} // namespace

int agentCPULimit(const Arguments& rest) {
    const LimitStores stores = LimitStores::open();
    const std::string command = rest.empty() ? "list" : rest[0];
    if (command == "list") {
        printJSON(JSONValue::object(
            {{"limits", ruleList(*stores.rules)},
             {"note", "100 = one processor core; enforced by the Kestrin app while it runs, or by: "
                      "cpu-limit run"}}));
        return 0;
    }
    if (command == "set") {
        return set(rest, stores);
    }
    if (command == "remove") {
        return remove(rest, stores);
    }
    if (command == "run") {
        run(stores);
    }
    printJSON(JSONValue::object(
        {{"error", "unknown cpu-limit command"},
         {"commands", JSONValue::Array{"list", "set <app> <percent>", "remove <app>", "run"}}}));
    return 64;
}

} // namespace orvane::cli
