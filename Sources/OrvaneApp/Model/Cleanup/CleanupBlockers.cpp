// What holds a proposal up: the running programs found in its way, and stopping them.

#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/ProcessSignal.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "Platform/ProcessTable.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <unistd.h>
#include <unordered_map>

namespace orvane {

namespace {

constexpr std::chrono::seconds blockerRecheckDelay{2};

// A blocker as found, with the identity it had then, so that a later stop reaches that very
// process and never one that took over its pid.
struct FoundBlocker {
    RunningProcess process;
    std::optional<ProcessIdentity> identity;
};

// The processes that work in `folder`, hold a file open in or below it, or are named in
// `names`. Holding a file open counts here since deleting it would pull it from under a
// running program; this program and the system's own processes are never listed.
std::vector<FoundBlocker> findBlockers(const std::string& folder,
                                       const std::set<std::string>& names) {
    auto processes = SystemProcessActivity().processes({folder}, names);
    const platform::ProcessTable table;
    for (const auto& holder : OpenFiles::holders(folder)) {
        if (holder.isProtected) {
            continue;
        }
        for (const pid_t pid : holder.pids) {
            const bool listed = std::any_of(processes.begin(), processes.end(),
                                            [pid](const auto& found) { return found.pid == pid; });
            if (pid < 2 || pid == ::getpid() || listed) {
                continue;
            }
            // Named by its executable, as the processes found by folder or name are.
            const auto executable = table.executablePath(pid);
            processes.push_back(RunningProcess{
                pid,
                executable ? std::filesystem::path(*executable).filename().string() : holder.name,
                executable.value_or(""), std::nullopt, std::nullopt});
        }
    }
    std::vector<FoundBlocker> found;
    for (auto& process : processes) {
        const auto identity = ProcessIdentity::of(process.pid);
        found.push_back({std::move(process), identity});
    }
    return found;
}

// The sentence after a stop request: a program that has ended meanwhile is no failure to
// explain, only one that is still there and could not be reached.
std::string stopMessage(const std::string& name, SignalOutcome outcome, bool forced) {
    switch (outcome) {
    case SignalOutcome::delivered:
        return forced ? "Ended " + name + " at once." : "Asked " + name + " to stop.";
    case SignalOutcome::gone:
        return name + " has already ended.";
    case SignalOutcome::otherUser:
    case SignalOutcome::failed:
        break;
    }
    return name + " could not be stopped (it may belong to another user or to the system).";
}

} // namespace

void CleanupRemovals::blockersChecked(const std::string& id, bool nothingHolds) {
    mutateUnblocked([&id, nothingHolds](std::set<std::string>& ids) {
        if (nothingHolds) {
            ids.insert(id);
        } else {
            ids.erase(id);
        }
    });
}

void CleanupRemovals::blockers(const CleanupProposal& proposal,
                               std::function<void(std::vector<RunningProcess>)> done) {
    bool siblingRule = false;
    if (const auto rules = surroundings_.rules(); proposal.classification.ruleID && rules) {
        const auto rule = rules->rule(*proposal.classification.ruleID);
        siblingRule = rule && !rule->requiresSibling.empty();
    }
    const std::string folder =
        siblingRule ? std::filesystem::path(proposal.path).parent_path().string() : proposal.path;
    const std::set<std::string> names(proposal.inUseBy.begin(), proposal.inUseBy.end());
    runThenApply(
        this, [folder, names] { return findBlockers(folder, names); },
        [this, names, done](std::vector<FoundBlocker> found) {
            std::vector<RunningProcess> processes;
            for (auto& blocker : found) {
                if (blocker.identity) {
                    blockerIdentities_[blocker.process.pid] = *blocker.identity;
                }
                processes.push_back(std::move(blocker.process));
            }
            // The running applications here are the processes of installed applications, in
            // the order of the latest snapshot; one without a name is never matched. A process
            // started by another of its own application (a browser's content process) is part
            // of that running application, which quitting ends, so it is no row of its own.
            const auto isApplication = [](const ProcessSample& process) {
                return (process.bundleID || process.bundlePath) && !process.appName.empty();
            };
            std::unordered_map<std::int32_t, const ProcessSample*> byPID;
            for (const auto& process : surroundings_.snapshot().processes) {
                byPID.emplace(process.identity.pid, &process);
            }
            const auto startedByItsOwnApplication = [&](const ProcessSample& process) {
                const auto parent = byPID.find(process.parentPID);
                return parent != byPID.end() && isApplication(*parent->second) &&
                       parent->second->appName == process.appName;
            };
            for (const auto& app : surroundings_.snapshot().processes) {
                if (!isApplication(app) || !names.contains(app.appName) ||
                    startedByItsOwnApplication(app)) {
                    continue;
                }
                const auto pid = app.identity.pid;
                if (std::any_of(processes.begin(), processes.end(),
                                [pid](const auto& process) { return process.pid == pid; })) {
                    continue;
                }
                blockerIdentities_[pid] = app.identity;
                processes.push_back(RunningProcess{pid, app.appName,
                                                   app.executablePath.value_or(""), std::nullopt,
                                                   app.bundlePath});
            }
            done(std::move(processes));
        },
        [done](const std::string& message) {
            warnOfFailedWork(message);
            done({});
        },
        pool_);
}

void CleanupRemovals::stopProcess(const RunningProcess& process) {
    const std::int32_t pid = process.pid;
    if (pid < 2 || pid == ::getpid()) {
        return;
    }
    // The process as it was found; one not found by `blockers` is taken as it runs now.
    std::optional<ProcessIdentity> identity;
    if (const auto found = blockerIdentities_.find(pid); found != blockerIdentities_.end()) {
        identity = found->second;
    } else {
        identity = ProcessIdentity::of(pid);
    }
    // Only a second request for the very process asked before forces it.
    const auto asked = stopIdentities_.find(pid);
    const bool forced = stopRequested_.contains(pid) && asked != stopIdentities_.end() &&
                        identity && asked->second == *identity;
    // An application that takes the desktop's request to quit is asked so; otherwise the
    // polite request is SIGTERM, for applications as for other programs.
    const auto& seen = surroundings_.snapshot().processes;
    const auto application =
        std::find_if(seen.begin(), seen.end(), [&](const ProcessSample& sample) {
            return identity && sample.identity == *identity && sample.bundleID;
        });
    const bool askedApplication = !forced && application != seen.end() &&
                                  surroundings_.askApplicationToQuit &&
                                  surroundings_.askApplicationToQuit(*application->bundleID);
    const SignalOutcome outcome = askedApplication ? SignalOutcome::delivered
                                  : identity
                                      ? signalOwnProcess(*identity, forced ? SIGKILL : SIGTERM)
                                      : SignalOutcome::gone;
    const bool succeeded = outcome == SignalOutcome::delivered;

    if (outcome == SignalOutcome::gone) {
        // A process that has gone leaves no mark, so whatever takes its pid is asked first.
        stopIdentities_.erase(pid);
        mutateStopRequested([pid](std::set<std::int32_t>& asked) { asked.erase(pid); });
    } else {
        stopIdentities_[pid] = *identity;
        mutateStopRequested([pid](std::set<std::int32_t>& asked) { asked.insert(pid); });
    }

    audit_->record({
        .actor = AuditActor::user,
        .action = forced ? "process-force-stop" : "process-stop",
        .target = process.name + " (pid " + std::to_string(pid) + ")",
        .outcome = succeeded ? AuditOutcome::succeeded : AuditOutcome::failed,
        .detail = process.workingDirectory ? "working in " + *process.workingDirectory : "",
    });
    outcomes_.tell(ActionArea::cleanup, stopMessage(process.name, outcome, forced));

    clock_.schedule(blockerRecheckDelay, this, [this] {
        forgetEndedStopRequests();
        mutateBlockerCheck([](std::int64_t& check) { ++check; });
    });
}

void CleanupRemovals::forgetEndedStopRequests() {
    for (auto asked = stopIdentities_.begin(); asked != stopIdentities_.end();) {
        if (ProcessIdentity::of(asked->first) == asked->second) {
            ++asked;
            continue;
        }
        const auto pid = asked->first;
        asked = stopIdentities_.erase(asked);
        mutateStopRequested([pid](std::set<std::int32_t>& asked) { asked.erase(pid); });
    }
}

} // namespace orvane
