// Asking the processes that keep an item from being archived to quit, waiting for them in
// pauses of the model's clock, and archiving the item again once they are gone. Processes are
// reached only through the identity (pid and start time) read when they were found.

#include "OrvaneApp/Model/Cleanup/ProcessSignal.hpp"
#include "OrvaneApp/Model/Jobs/ArchiveJobText.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"

#include <algorithm>
#include <csignal>
#include <exception>
#include <unistd.h>

namespace orvane {

namespace {

// For a POSIX kill, zero and negative numbers address groups of processes, and 1 is the init
// process. The application's own pid is left out so that it does not end itself.
bool mayBeSignalled(const ProcessIdentity& identity) {
    return identity.pid >= 2 && identity.pid != ::getpid();
}

// The pids 12 and 34 give "[12, 34]"; an empty list gives "[]".
std::string pidList(const std::vector<pid_t>& pids) {
    std::string text = "[";
    for (std::size_t index = 0; index < pids.size(); ++index) {
        text += (index == 0 ? "" : ", ") + std::to_string(pids[index]);
    }
    return text + "]";
}

std::string joinedNames(const std::vector<OpenFiles::Holder>& holders) {
    std::string names;
    for (const auto& holder : holders) {
        names += (names.empty() ? "" : ", ") + holder.name;
    }
    return names;
}

} // namespace

// The state of one wait, shared by quitBlockers and the scheduled rounds of checkQuitWait and kept
// alive by their callbacks.
struct JobsModel::QuitWait {
    struct Waited {
        ProcessIdentity identity;
        // The target it was waited for.
        std::size_t target = 0;
    };

    std::string path;
    bool force = false;
    std::vector<OpenFiles::Holder> targets;
    std::string names;
    // One entry for each process and not for each target, as a target may have several pids.
    std::vector<Waited> alive;
    int pauses = 0;

    void dropGone() {
        std::erase_if(alive, [](const Waited& waited) { return !ownProcessRuns(waited.identity); });
    }
};

// Records the request, signals the recorded processes that hold `path` and leaves the waiting to
// checkQuitWait. A path without recorded blockers is ignored.
void JobsModel::quitBlockers(const std::string& path, bool force) {
    const auto& recorded = archiveJob_;
    const auto found = recorded.blockers.find(path);
    if (found == recorded.blockers.end()) {
        return;
    }
    auto wait = std::make_shared<QuitWait>();
    wait->path = path;
    wait->force = force;
    std::copy_if(found->second.begin(), found->second.end(), std::back_inserter(wait->targets),
                 [](const OpenFiles::Holder& holder) { return !holder.isProtected; });
    // Nothing is sent if all holders are protected, or while an earlier request for the same path
    // is still waiting.
    if (wait->targets.empty() || recorded.quitting.contains(path)) {
        return;
    }
    wait->names = joinedNames(wait->targets);
    std::string detail;
    for (const auto& target : wait->targets) {
        detail += (detail.empty() ? "" : "; ") + target.text + " " + pidList(target.pids);
    }
    // No signal is sent unless the request could be recorded first.
    try {
        audit_->recordOrThrow({.actor = AuditActor::user,
                               .action = force ? "force-quit-for-archive" : "quit-for-archive",
                               .target = path,
                               .outcome = AuditOutcome::started,
                               .detail = detail});
    } catch (const std::exception&) {
        Q_EMIT rowProblemsChanged({{path, ArchiveJobText::quitAuditUnwritable}});
        return;
    }

    // A copy, because the recorded identities may be erased once the wait has ended.
    const auto identities = recorded.blockerIdentities.contains(path)
                                ? recorded.blockerIdentities.at(path)
                                : std::map<std::int32_t, ProcessIdentity>{};
    const auto send = [](const ProcessIdentity& identity, int signal) {
        if (mayBeSignalled(identity)) {
            signalOwnProcess(identity, signal);
        }
    };
    // Pids 10 and 11 of the first target and 20 of the second give three entries with targets 0, 0
    // and 1, by which checkQuitWait finds the names again.
    for (std::size_t index = 0; index < wait->targets.size(); ++index) {
        const auto& target = wait->targets[index];
        std::vector<ProcessIdentity> own;
        for (const auto pid : target.pids) {
            // A process without a recorded identity had already gone when it was found.
            if (const auto identity = identities.find(pid); identity != identities.end()) {
                own.push_back(identity->second);
                wait->alive.push_back({identity->second, index});
            }
        }
        // SIGTERM is a process's polite request to quit here.
        for (const auto& identity : own) {
            send(identity, force ? SIGKILL : SIGTERM);
        }
    }
    mutateArchiveJob([&](ArchiveState& job) { job.quitting.insert(path); });
    Q_EMIT rowProblemsChanged({{path, ArchiveJobText::waitingForQuit(wait->names)}});
    // Processes that have ended by now are dropped at once; if none is left, the next call
    // archives without a pause.
    wait->dropGone();
    checkQuitWait(std::move(wait));
}

// Schedules itself until no process is left or the pauses are used up, then ends in one of two
// ways: the item is archived again, or the holders still running are reported.
void JobsModel::checkQuitWait(std::shared_ptr<QuitWait> wait) {
    if (!wait->alive.empty() && wait->pauses < quitPauses) {
        clock_.schedule(quitPause, this, [this, wait] {
            ++wait->pauses;
            // The wait gives up after its last pause without looking again.
            if (wait->pauses < quitPauses) {
                wait->dropGone();
            }
            checkQuitWait(wait);
        });
        return;
    }
    const auto& path = wait->path;
    // Released on both outcomes, so that quitBlockers accepts the path again.
    mutateArchiveJob([&](ArchiveState& job) { job.quitting.erase(path); });
    if (wait->alive.empty()) {
        audit_->record({.actor = AuditActor::user,
                        .action = "quit-for-archive",
                        .target = path,
                        .outcome = AuditOutcome::succeeded,
                        .detail = wait->names});
        // The old blockers are forgotten before the new attempt, which may find others.
        mutateArchiveJob([&](ArchiveState& job) {
            job.blockers.erase(path);
            job.blockerIdentities.erase(path);
            job.forceNeeded.erase(path);
        });
        Q_EMIT rowProblemsChanged({{path, std::nullopt}});
        archive({path}, archiveJob_.askedIn);
        return;
    }
    // A target is listed if at least one of its processes is left: with pid 10 gone and 11 alive,
    // its name still appears once.
    std::vector<OpenFiles::Holder> stillRunning;
    for (std::size_t index = 0; index < wait->targets.size(); ++index) {
        const bool ownAlive =
            std::any_of(wait->alive.begin(), wait->alive.end(),
                        [&](const auto& waited) { return waited.target == index; });
        if (ownAlive) {
            stillRunning.push_back(wait->targets[index]);
        }
    }
    const auto list = joinedNames(stillRunning);
    audit_->record({.actor = AuditActor::user,
                    .action = "quit-for-archive",
                    .target = path,
                    .outcome = AuditOutcome::failed,
                    .detail = "still running: " + list});
    Q_EMIT rowProblemsChanged(
        {{path, ArchiveJobText::didNotQuit(list.empty() ? wait->names : list, wait->force)}});
    // The blockers and their identities stay recorded here, so quitBlockers can be called again
    // for this path with `force` set.
    mutateArchiveJob([&](ArchiveState& job) { job.forceNeeded.insert(path); });
}

} // namespace orvane
