// Removing paths the user chose outside the Clean up list, what starts when the running
// clean-up action finishes, and the rows' removal state that other areas' actions change.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalRoute.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvane {

namespace {

// The chosen paths sorted for their two routes; paths that no longer exist are in neither.
struct SortedPaths {
    // Both lists keep the order of the request, and a path named twice is listed twice.
    std::vector<ActionTarget> targets;
    std::vector<std::string> adminPaths;
};

// The status has to belong to this same path, because the identity made from it is what ties the
// target to the entry that was looked at.
ActionTarget chosenTarget(const std::string& path, const struct stat& status,
                          const std::map<std::string, std::int64_t>& knownSizes) {
    ActionTarget target;
    target.id = path;
    target.path = path;
    target.identity = FileIdentity::of(status);
    // The user picked each of these paths by name, so no tick has to be looked up as it is for
    // proposals in targets().
    target.individuallyConfirmed = true;
    const auto known = knownSizes.find(path);
    // A known size spares a walk over the disk. With knownSizes holding only "/a" at 4096, "/a"
    // takes 4096 and "/b" is measured here, which is why this runs in the pool's part of the work.
    const std::int64_t size =
        known != knownSizes.end() ? known->second : SystemData::sizeOnDisk(path);
    target.allocatedSize = size;
    target.estimatedReclaimable = size;
    return target;
}

SortedPaths sortPaths(const std::vector<std::string>& paths, const std::string& home,
                      const SafetyPolicy& policy,
                      const std::map<std::string, std::int64_t>& knownSizes) {
    SortedPaths sorted;
    for (const auto& path : paths) {
        // Each path starts from a zeroed status, so nothing read for the path before it can end up
        // in this one's identity.
        struct stat status {};
        switch (removalRoute(path, home, policy, status)) {
        // A path that has gone is dropped without a line. If that happens to the whole request,
        // both lists stay empty and reportPathRemoval still ends it, as not done.
        case RemovalRoute::gone:
            break;
        case RemovalRoute::administrator:
            sorted.adminPaths.push_back(path);
            break;
        case RemovalRoute::executor:
            sorted.targets.push_back(chosenTarget(path, status, knownSizes));
            break;
        }
    }
    return sorted;
}

// The measured sizes that are the paths' own. An installed application's entry is measured
// as its whole installation (the Apps screen shows that), so its own size is measured anew:
// the installation's files are items of their own, each with its size.
std::map<std::string, std::int64_t> ownSizesOf(const std::vector<std::string>& paths,
                                               const std::map<std::string, std::int64_t>& measured,
                                               const OwnershipGraph* graph) {
    // Without a graph this set stays empty, and each measured size is then taken as the path's
    // own.
    std::set<std::string> entries;
    if (graph != nullptr) {
        for (const auto& app : graph->apps) {
            if (app.installation) {
                entries.insert(app.path);
            }
        }
    }
    std::map<std::string, std::int64_t> own;
    for (const auto& path : paths) {
        // A path that is left out here is not lost: chosenTarget finds no known size for it and
        // measures it. If "/x" is measured at 500 and "/app" at 9000 as an installation's entry,
        // only "/x" with 500 is returned.
        if (const auto size = measured.find(path);
            size != measured.end() && !entries.contains(path)) {
            own.insert(*size);
        }
    }
    return own;
}

} // namespace

// The moment of this call becomes the confirmation date, which the request keeps through any wait
// in the queue.
void CleanupRemovals::removePaths(const std::vector<std::string>& paths, const std::string& what,
                                  ActionArea area) {
    requestPathRemoval(paths, what, clock_.now(), area);
}

void CleanupRemovals::requestPathRemoval(const std::vector<std::string>& paths,
                                         const std::string& what, Date confirmedAt,
                                         ActionArea area) {
    // A request that stops here leaves no trace in the rows or the queue. The empty list is tested
    // first, so the gate is not asked about a request without paths.
    if (paths.empty() || !actionGate_.notClosed(what, area) || !surroundings_.executor()) {
        return;
    }
    // The paths' earlier refusals and problems are cleared as soon as the request is accepted, so
    // a row does not show an old failure beside the new attempt.
    forgetHeld(paths);
    mutateRowProblems([&paths](std::map<std::string, std::string>& problems) {
        for (const auto& path : paths) {
            problems.erase(path);
        }
    });
    // The marks are set before the gate is looked at, so that paths which only wait in the queue
    // show as being removed too.
    mutateRemovingPaths(
        [&paths](std::set<std::string>& busy) { busy.insert(paths.begin(), paths.end()); });
    // One action runs at a time. A request that comes meanwhile goes to the end of the queue, and
    // startWaitingAction takes it from the front with its first date.
    if (actionGate_.working()) {
        mutatePathRemovalQueue([&](std::vector<PathRemoval>& queue) {
            queue.push_back({paths, what, confirmedAt, area});
        });
        return;
    }
    startPathRemoval(paths, what, confirmedAt, area);
}

// The comparison is strict: a request exactly as old as the maximum age still passes.
bool CleanupRemovals::confirmationExpired(Date confirmedAt) const {
    return clock_.now().secondsSince(confirmedAt) > UserAuthorization::maximumAge;
}

// The arguments are taken by value because startWaitingAction moves them out of a queue entry that
// ends with its loop, while the steps below run later with copies of their own.
void CleanupRemovals::startPathRemoval(std::vector<std::string> paths, std::string what,
                                       Date confirmedAt, ActionArea area) {
    // startWaitingAction has just taken these marks away, so they are set again. For a request
    // that starts at once this changes nothing, since the paths are in the set already.
    mutateRemovingPaths(
        [&paths](std::set<std::string>& busy) { busy.insert(paths.begin(), paths.end()); });
    // From here the gate counts as working, so each way out below has to reach finish() exactly
    // once: through the report in moveChosenTargets or through failPathRemoval.
    actionGate_.begin(RemovalText::movingPaths(what), area);
    // The Apps model is read here, before the work goes to the pool. The sorting step gets only
    // copies and does not touch this object.
    const std::map<std::string, std::int64_t> knownSizes =
        ownSizesOf(paths, apps_.pathSizes(), apps_.graph().get());
    runThenApply(
        this,
        [paths, home = home_, policy = surroundings_.removalPolicy(), knownSizes] {
            return sortPaths(paths, home, policy, knownSizes);
        },
        [this, paths, what, confirmedAt, area](SortedPaths sorted) {
            // With no administrator paths the helper is not called at all, and the empty lines and
            // paths add nothing to the report.
            if (sorted.adminPaths.empty()) {
                moveChosenTargets(paths, what, confirmedAt, area, std::move(sorted.targets), {},
                                  {});
                return;
            }
            // The administrator's part goes first and the executor's part starts from its answer,
            // so one report covers both. The second step also runs with no targets, because it is
            // the one that reports and frees the gate.
            surroundings_.adminQuarantine(
                sorted.adminPaths, [this, paths, what, confirmedAt, area,
                                    sorted](std::vector<std::string> adminLines) {
                    moveChosenTargets(paths, what, confirmedAt, area, sorted.targets,
                                      std::move(adminLines), sorted.adminPaths);
                });
        },
        [this, paths, what, area](const std::string& error) {
            failPathRemoval(paths, what, area, error);
        },
        pool_);
}

// This is the common end of both routes. The authorization's scope is made from the very targets
// that are passed to quarantine(), so the two have to stay the same list.
void CleanupRemovals::moveChosenTargets(const std::vector<std::string>& paths,
                                        const std::string& what, Date confirmedAt, ActionArea area,
                                        std::vector<ActionTarget> targets,
                                        std::vector<std::string> adminLines,
                                        std::vector<std::string> adminPaths) {
    // Dated when the user asked, so a request that waited does not pass as fresh.
    const UserAuthorization authorization(CleanupExecutor::scopeForQuarantine(targets), false,
                                          confirmedAt);
    surroundings_.refreshSystemQuarantine();
    // The paths are noted now for the signal at the end. It names the executor's targets whatever
    // became of each, and leaves out the administrator paths.
    std::vector<std::string> targetPaths;
    for (const auto& target : targets) {
        targetPaths.push_back(target.path);
    }
    runThenApply(
        this,
        [executor = surroundings_.executor(), targets, authorization,
         stopUnits = surroundings_.stopUnitsToMove] {
            // The safety checks run first: only what will move is stopped.
            stopUnits(executor->dryRun(targets));
            return executor->quarantine(targets, authorization);
        },
        [this, paths, what, area, adminLines, adminPaths, targetPaths](CleanupBatchResult batch) {
            // The report comes before finish(), which can start a waiting request. In the other
            // order the report could take away the removal marks that a next request for the same
            // paths had just set.
            reportPathRemoval(paths, what, area, adminLines, adminPaths, batch);
            actionGate_.finish();
            Q_EMIT pathsRemoved(targetPaths);
        },
        [this, paths, what, area](const std::string& error) {
            failPathRemoval(paths, what, area, error);
        },
        pool_);
}

// The executor reports per item and does not throw; should anything else fail, the request
// still ends with a sentence and frees the queue.
void CleanupRemovals::failPathRemoval(const std::vector<std::string>& paths,
                                      const std::string& what, ActionArea area,
                                      const std::string& error) {
    outcomes_.tellProblem(area, what + ": " + error);
    // The marks go before the gate is freed, for the same reason as after a finished move: a
    // request started by finish() sets its own.
    mutateRemovingPaths([&paths](std::set<std::string>& busy) {
        for (const auto& path : paths) {
            busy.erase(path);
        }
    });
    actionGate_.finish();
}

// Puts the executor's results and the administrator's moves into one outcome, then brings the
// rows' state up to date: held paths, problems, removed paths and removal marks.
void CleanupRemovals::reportPathRemoval(const std::vector<std::string>& requested,
                                        const std::string& what, ActionArea area,
                                        const std::vector<std::string>& adminLines,
                                        const std::vector<std::string>& adminPaths,
                                        const CleanupBatchResult& batch) {
    std::vector<std::string> details = adminLines;
    // Keyed by path, so that a path with several problems counts once as left in place and shows
    // the last of them.
    std::map<std::string, std::string> problems;
    std::vector<std::string> moved;
    std::int64_t movedBytes = 0;
    for (const auto& result : batch.results) {
        // The branches are chosen at compile time for each type of outcome; a type that none of
        // them names adds neither a line nor a problem.
        std::visit(
            [&](const auto& outcome) {
                using Outcome = std::decay_t<decltype(outcome)>;
                if constexpr (std::is_same_v<Outcome, CleanupOutcomes::Refused>) {
                    details.push_back("Refused " + result.path + ": " + outcome.refusal.message);
                    problems[result.path] = outcome.refusal.message;
                } else if constexpr (std::is_same_v<Outcome, CleanupOutcomes::Failed> ||
                                     std::is_same_v<Outcome, CleanupOutcomes::Skipped>) {
                    details.push_back("Not removed " + result.path + ": " + outcome.reason);
                    problems[result.path] = outcome.reason;
                } else if constexpr (std::is_same_v<Outcome, CleanupOutcomes::Quarantined>) {
                    moved.push_back(result.path);
                    movedBytes += result.bytes;
                }
            },
            result.outcome);
    }
    // An administrator move counts only when the file has really left its place.
    std::vector<std::string> goneAdminPaths;
    std::copy_if(adminPaths.begin(), adminPaths.end(), std::back_inserter(goneAdminPaths),
                 [](const std::string& path) { return !platform::SystemFiles::entryExists(path); });
    // With three targets moved and one of two administrator paths gone, the count is 3 + 1 = 4 and
    // one item is left in place.
    const auto count = static_cast<std::int64_t>(moved.size() + goneAdminPaths.size());
    // Only the executor reports bytes. When it moved nothing there is no size to tell, and a zero
    // would read as a measured one.
    const std::optional<std::int64_t> bytes =
        moved.empty() ? std::nullopt : std::optional<std::int64_t>(movedBytes);
    // Any item left in its place makes the outcome a failed one, however much else moved;
    // nothing moved while something was asked for is one too.
    const std::size_t leftInPlace = problems.size() + (adminPaths.size() - goneAdminPaths.size());
    const OutcomeKind kind = count == 0 && !requested.empty()
                                 ? OutcomeKind::notDone
                                 : outcomeOfItems(static_cast<std::size_t>(count), leftInPlace);
    outcomes_.tellOutcome(area, RemovalText::pathsMoved(what, count, bytes), details, kind);
    noteHeld(batch);
    mutateRowProblems([&problems](std::map<std::string, std::string>& rows) {
        for (auto& [path, problem] : problems) {
            rows[path] = problem;
        }
    });
    // The administrator paths join the removed ones only when they have left their place;
    // isRemoved() then answers for them and for what lay under them.
    mutateRemovedPaths([&](std::set<std::string>& removed) {
        removed.insert(moved.begin(), moved.end());
        removed.insert(goneAdminPaths.begin(), goneAdminPaths.end());
    });
    // The whole request is unmarked, not just the targets, since paths that were already gone or
    // went to the administrator were marked as well.
    mutateRemovingPaths([&requested](std::set<std::string>& busy) {
        for (const auto& path : requested) {
            busy.erase(path);
        }
    });
}

// Waiting path requests go before the queued proposals. The result tells whether an action was
// started.
bool CleanupRemovals::startWaitingAction() {
    while (!pathRemovalQueue_.empty()) {
        // The entry is copied before it is erased, because the erase ends the one in the queue.
        PathRemoval next = pathRemovalQueue_.front();
        mutatePathRemovalQueue([](std::vector<PathRemoval>& queue) { queue.erase(queue.begin()); });
        // An expired request must leave no row marked as being removed; one that is still fresh
        // gets its marks back in startPathRemoval.
        mutateRemovingPaths([&next](std::set<std::string>& busy) {
            for (const auto& path : next.paths) {
                busy.erase(path);
            }
        });
        if (confirmationExpired(next.confirmedAt)) {
            outcomes_.tellProblem(next.area, RemovalText::confirmationExpired(next.what));
            continue;
        }
        // The action that ran during the wait may have given these same paths a new refusal or
        // problem, so the clearing done when the request was made is repeated.
        forgetHeld(next.paths);
        mutateRowProblems([&next](std::map<std::string, std::string>& problems) {
            for (const auto& path : next.paths) {
                problems.erase(path);
            }
        });
        startPathRemoval(std::move(next.paths), std::move(next.what), next.confirmedAt, next.area);
        return true;
    }
    // Reached only when no path request is left to start, so a proposal batch cannot begin beside
    // one.
    return drainRemovalQueue();
}

// Both set the whole field, so that a change that holds or frees nothing notifies nobody.
void CleanupRemovals::noteHeld(const CleanupBatchResult& batch) {
    std::set<std::string> held = heldPaths();
    for (const auto& result : batch.results) {
        const auto* refused = std::get_if<CleanupOutcomes::Refused>(&result.outcome);
        // Only a refusal for being in use holds a path. Any other result for it, a move included,
        // frees it, and paths outside the batch keep their state.
        if (refused && refused->refusal.code == RefusalCode::inUse) {
            held.insert(result.path);
        } else {
            held.erase(result.path);
        }
    }
    setHeldPaths(std::move(held));
}

void CleanupRemovals::forgetHeld(const std::vector<std::string>& paths) {
    std::set<std::string> held = heldPaths();
    for (const auto& path : paths) {
        held.erase(path);
    }
    setHeldPaths(std::move(held));
}

// A path given with a text gets that problem, and a path given with no value loses the one it had.
// Rows that are not named stay as they are.
void CleanupRemovals::changeRowProblems(
    const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> changed;
    for (const auto& [path, problem] : changes) {
        changed.push_back(path);
    }
    // Another problem, or none, replaces the refusal.
    forgetHeld(changed);
    mutateRowProblems([&changes](std::map<std::string, std::string>& problems) {
        for (const auto& [path, problem] : changes) {
            if (problem) {
                problems[path] = *problem;
            } else {
                problems.erase(path);
            }
        }
    });
}

// For actions of other areas that work on a row's path; removingEnded takes the mark away again.
void CleanupRemovals::markRemoving(const std::string& path) {
    mutateRemovingPaths([&path](std::set<std::string>& busy) { busy.insert(path); });
}

void CleanupRemovals::removingEnded(const std::string& path,
                                    const std::optional<std::string>& problem) {
    mutateRemovingPaths([&path](std::set<std::string>& busy) { busy.erase(path); });
    // No problem here means that nothing is said about the row, so an earlier problem stays.
    // Passing the empty value on to changeRowProblems would erase it.
    if (problem) {
        changeRowProblems({{path, problem}});
    }
}

void CleanupRemovals::forgetRemoved(const std::vector<std::string>& originalPaths) {
    // Only these exact paths are taken out. If a folder above one of them is still in the set,
    // isRemoved() goes on answering yes.
    mutateRemovedPaths([&originalPaths](std::set<std::string>& removed) {
        for (const auto& path : originalPaths) {
            removed.erase(path);
        }
    });
    // The ids belong to whole file sets and cannot be told from the paths given here, so all of
    // them are dropped.
    mutateRemovedIDs([](std::set<std::string>& ids) { ids.clear(); });
}

} // namespace orvane
