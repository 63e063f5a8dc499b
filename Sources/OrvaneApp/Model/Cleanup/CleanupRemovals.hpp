#pragma once

#include "OrvaneApp/Model/Cleanup/PathRemoval.hpp"
#include "OrvaneApp/Model/Shell/ActionArea.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneCore/Records/ProcessIdentity.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Inventory/RunningProcess.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"

#include <QObject>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

class ActionGate;
class AppClock;
class AppsModel;
class AuditLog;
class CleanupExecutor;
class CleanupModel;
class OutcomeLog;
class RuleEngine;
class SafetyPolicy;
struct ActionTarget;
struct CleanupBatchResult;
struct DryRunEntry;
struct SystemSnapshot;

// Why an item stayed where it is, by path.
using RowProblemsByPath = std::map<std::string, std::string>;

// The Clean up area's removals: the queues that carry chosen paths and proposals to the
// quarantine, the rows' removal state (what moves, what moved, why an item stayed), and what
// holds a proposal up. Owned by `AppModel`, which tells it what other areas do to an item;
// lives on the GUI thread. Screens read the fields and call the operations; only the room
// writes the fields, and `CleanupRemovalsInjection` for tests and renders.
class CleanupRemovals : public QObject {
    Q_OBJECT
    friend class CleanupRemovalsInjection;

    // The single proposals waiting to move as one batch once the running action ends.
    ORVANE_OBSERVED_READONLY(std::vector<CleanupProposal>, removalQueue, RemovalQueue, AlwaysNotify)
    // The proposals moving or waiting to move, by id.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, removing, Removing, CompareEqual)
    // What was moved away this run: paths, and the sets of separate files by id.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, removedPaths, RemovedPaths, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::set<std::string>, removedIDs, RemovedIDs, CompareEqual)
    // The queued proposals whose own confirmation the user gave, by id.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, queuedConfirmed, QueuedConfirmed, CompareEqual)
    // The chosen paths moving or waiting to move.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, removingPaths, RemovingPaths, CompareEqual)
    // Why an item stayed where it is, by path, for its row.
    ORVANE_OBSERVED_READONLY(RowProblemsByPath, rowProblems, RowProblems, CompareEqual)
    // The paths whose latest removal was refused because running programs use them: their
    // rows offer to stop those programs. Each also has its row problem.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, heldPaths, HeldPaths, CompareEqual)
    // The removals of chosen paths waiting for the running action, oldest first.
    ORVANE_OBSERVED_READONLY(std::vector<PathRemoval>, pathRemovalQueue, PathRemovalQueue,
                             CompareEqual)
    // The proposals whose latest blockers check found nothing holding them, by id.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, unblocked, Unblocked, CompareEqual)
    // The processes asked to stop once (a second request ends them at once), by pid.
    ORVANE_OBSERVED_READONLY(std::set<std::int32_t>, stopRequested, StopRequested, CompareEqual)
    // Grows by one whenever the programs that hold proposals are to be looked for again.
    ORVANE_OBSERVED_READONLY(std::int64_t, blockerCheck, BlockerCheck, CompareEqual)

public:
    // What the room is built over, fixed for its life. The clock, the outcome log, the action
    // gate, the applications' area and the list must outlive it.
    struct Parts {
        std::string home;
        AppClock& clock;
        OutcomeLog& outcomes;
        ActionGate& actionGate;
        std::shared_ptr<AuditLog> audit;
        // The applications' graph and sizes, which size the chosen paths.
        AppsModel& apps;
        // The list whose ticks and confirmations a move of its proposals uses and then drops.
        CleanupModel& list;
    };

    // What the room reads from the rest of the model, each answered afresh on every call.
    struct Surroundings {
        // The application's removal policy (made on first use).
        std::function<const SafetyPolicy&()> removalPolicy;
        // An item compressed in place: still there, but its space is won.
        std::function<bool(const std::string& path)> compressed;
        // The latest snapshot, whose processes name the running applications.
        std::function<const SystemSnapshot&()> snapshot;
        // Asks the application of a desktop id to quit as the desktop does; false where it
        // does not take that request. Absent where no desktop is there to ask.
        std::function<bool(const std::string& applicationID)> askApplicationToQuit;
        // The storage side's rules, once it opened.
        std::function<std::shared_ptr<const RuleEngine>()> rules;
        // The quarantine's executor, once the storage side opened (or only the quarantine did).
        std::function<std::shared_ptr<CleanupExecutor>()> executor;
        // Moves `paths` that only an administrator may move to the system quarantine through
        // the system helper, then hands `then` the lines to report.
        std::function<void(const std::vector<std::string>& paths,
                           std::function<void(std::vector<std::string>)> then)>
            adminQuarantine;
        // The system quarantine is to be read again (an administrator move may change it).
        std::function<void()> refreshSystemQuarantine;
        // Stops the user's own units that a dry run says will move; called off the GUI thread.
        std::function<void(const std::vector<DryRunEntry>& plan)> stopUnitsToMove;
    };

    CleanupRemovals(Parts parts, Surroundings surroundings);
    ~CleanupRemovals() override;

    // Where the room's work runs; tests hold work back with a pool of their own. The pool must
    // outlive the work it is given.
    void setWorkPool(QThreadPool* pool);

    // --- What holds a proposal up ---
    // The latest check of the programs that hold proposal `id` found none (`nothingHolds`) or
    // some.
    void blockersChecked(const std::string& id, bool nothingHolds);
    // The running programs that hold up `proposal`, handed to `done` on the GUI thread unless
    // the room is gone first: the processes that work in its folder (its parent folder when
    // its rule needs a sibling) or hold a file open there, the processes named in its
    // `inUseBy`, and then the running applications of those names, each pid once.
    void blockers(const CleanupProposal& proposal,
                  std::function<void(std::vector<RunningProcess>)> done);
    // Asks `process` to stop (SIGTERM); a second request for the same process, while it still
    // runs, ends it at once (SIGKILL). Only the process that was found is signalled, never one
    // that took its pid over, and only processes of this user. Pid 0, pid 1 and this program
    // are ignored. Audited, told in the outcome log; two seconds later the requests of
    // processes that have ended are forgotten and `blockerCheck` grows by one.
    void stopProcess(const RunningProcess& process);

    // --- Removals ---
    // Only one clean-up action runs at a time (the action gate). Path removals and single
    // proposals asked for meanwhile wait in their queues; the other actions are refused with
    // the gate's sentence. A confirmation is stamped when the user asks, and one that waited
    // longer than `UserAuthorization::maximumAge` is not used: the request is dropped with a
    // sentence that asks for it again. The executor checks, journals and audits every move
    // itself; putting back and deleting from the quarantine are the quarantine area's.

    // Moves the chosen `paths` into the quarantine under one confirmation, or queues them
    // while another action runs; `what` names them in the result sentence. Paths that only an
    // administrator may move take the administrator route. Nothing without the executor. The
    // outcome is told on the screen of `area`, which asked.
    void removePaths(const std::vector<std::string>& paths, const std::string& what,
                     ActionArea area = ActionArea::disk);
    // The same for a request the user confirmed at `confirmedAt` (an application's removal,
    // after its wait for the application to quit).
    void requestPathRemoval(const std::vector<std::string>& paths, const std::string& what,
                            Date confirmedAt, ActionArea area);
    // What moving `proposals` (the ticked ones when absent) would do; changes nothing. `done`
    // gets the entries on the GUI thread while the room exists.
    void dryRun(std::optional<std::vector<CleanupProposal>> proposals,
                std::function<void(std::vector<DryRunEntry>)> done);
    // Moves the proposals reviewed on the review sheet, unless another action runs.
    void quarantineReviewed(const std::vector<CleanupProposal>& proposals);
    // Queues one proposal (once) and starts the queue; `confirmed`: the user confirmed it. The
    // outcome is told in `area`, which asked; a batch holds the proposals of one area.
    void removeNow(const CleanupProposal& proposal, bool confirmed,
                   ActionArea area = ActionArea::cleanup);
    // Already moved away: a set of files by its id, anything else by its path.
    bool isGone(const CleanupProposal& proposal) const;
    // `path` or one of its folders was moved away.
    bool isRemoved(const std::string& path) const;
    // Waits in the proposal queue (by id) or in the path queue (by exact path).
    bool isQueuedForRemoval(const std::optional<std::string>& id,
                            const std::optional<std::string>& path) const;
    // When an action finishes: starts the oldest waiting path removal, else the waiting
    // proposals; true when it started one.
    bool startWaitingAction();

    // --- The rows' removal state, for what other areas do to an item ---
    // Sets each row problem given, or clears it where none is given.
    void changeRowProblems(const std::map<std::string, std::optional<std::string>>& changes);
    // `path` is busy with a removal the shell leads (an application quitting or uninstalling).
    void markRemoving(const std::string& path);
    // That removal of `path` ended; `problem` is what its row says then, if anything.
    void removingEnded(const std::string& path, const std::optional<std::string>& problem);
    // Items are being put back to `originalPaths`: they, and every set of files, no longer count
    // as moved away.
    void forgetRemoved(const std::vector<std::string>& originalPaths);

Q_SIGNALS:
    // Chosen paths were moved (or tried): their folders are to be read again, then what the
    // paths may have held (start-up items, applications) and the storage side.
    void pathsRemoved(const std::vector<std::string>& targetPaths);
    // A batch of proposals was moved (or tried): the folders of the user's items are to be
    // read again, then the storage side unless `nextStarted`, the next waiting action.
    void proposalsRemoved(const std::vector<std::string>& userPaths, bool nextStarted);

private:
    // Marks the paths of `batch` refused as in use as held, and the others as no longer held.
    void noteHeld(const CleanupBatchResult& batch);
    // `paths` are being removed again (or their problems went): none is held any more.
    void forgetHeld(const std::vector<std::string>& paths);

    // Drops from `stopRequested` every process asked to stop that has ended.
    void forgetEndedStopRequests();

    // The removal steps (CleanupPathRemovals.cpp, CleanupProposalRemovals.cpp).
    void startPathRemoval(std::vector<std::string> paths, std::string what, Date confirmedAt,
                          ActionArea area);
    // After the administrator route: moves `targets` with the executor and reports both.
    void moveChosenTargets(const std::vector<std::string>& paths, const std::string& what,
                           Date confirmedAt, ActionArea area, std::vector<ActionTarget> targets,
                           std::vector<std::string> adminLines,
                           std::vector<std::string> adminPaths);
    void failPathRemoval(const std::vector<std::string>& paths, const std::string& what,
                         ActionArea area, const std::string& error);
    void reportPathRemoval(const std::vector<std::string>& requested, const std::string& what,
                           ActionArea area, const std::vector<std::string>& adminLines,
                           const std::vector<std::string>& adminPaths,
                           const CleanupBatchResult& batch);
    bool confirmationExpired(Date confirmedAt) const;
    std::vector<ActionTarget> targets(const std::vector<CleanupProposal>& proposals) const;
    void quarantineProposals(const std::vector<CleanupProposal>& proposals,
                             bool suggestedByAssistant, Date confirmedAt, ActionArea area);
    // After the administrator route: moves the user items' targets with the executor.
    void moveProposalTargets(const std::vector<CleanupProposal>& proposals,
                             const std::vector<CleanupProposal>& userItems,
                             const std::vector<CleanupProposal>& adminItems,
                             const std::vector<ActionTarget>& made, bool suggestedByAssistant,
                             Date confirmedAt, ActionArea area,
                             std::vector<std::string> adminLines);
    void reportProposalRemoval(const std::vector<CleanupProposal>& userItems,
                               const std::vector<CleanupProposal>& adminItems,
                               const std::vector<std::string>& adminLines, ActionArea area,
                               const CleanupBatchResult& batch);
    // Starts the waiting proposals of the oldest request's area as one batch; true when it
    // started one.
    bool drainRemovalQueue();

    std::string home_;
    AppClock& clock_;
    OutcomeLog& outcomes_;
    ActionGate& actionGate_;
    std::shared_ptr<AuditLog> audit_;
    AppsModel& apps_;
    CleanupModel& list_;
    Surroundings surroundings_;
    QThreadPool* pool_ = QThreadPool::globalInstance();
    // The identity each blocker had when it was found, and that of each process asked to stop.
    std::map<std::int32_t, ProcessIdentity> blockerIdentities_;
    std::map<std::int32_t, ProcessIdentity> stopIdentities_;
    // When each queued proposal was confirmed, and where it was asked for, by id.
    std::map<std::string, Date> proposalConfirmedAt_;
    std::map<std::string, ActionArea> proposalAskedIn_;
};

} // namespace orvane
