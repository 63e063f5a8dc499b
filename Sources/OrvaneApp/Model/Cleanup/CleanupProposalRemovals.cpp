// Carrying the Clean up list to the quarantine: ticks, the review sheet's dry run and move,
// single rows queued one batch at a time, and the questions the rows ask about what moved.

#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

namespace {

// What the executor did with each target of a batch: the lines to show, the problems for the
// rows, and the paths it moved.
struct BatchOutcomes {
    std::vector<std::string> details;
    // A list and not a map, so that each problem counts by itself in the outcome, even if a path
    // comes twice.
    std::vector<std::pair<std::string, std::string>> problems;
    std::set<std::string> moved;
};

// Turns each result into what the report needs: a skipped, failed or refused item gives both a
// line and a row problem, while a moved one gives only its path.
BatchOutcomes sortedOutcomes(const CleanupBatchResult& batch) {
    BatchOutcomes sorted;
    for (const auto& result : batch.results) {
        std::visit(
            [&](const auto& outcome) {
                using Outcome = std::decay_t<decltype(outcome)>;
                if constexpr (std::is_same_v<Outcome, CleanupOutcomes::Skipped>) {
                    sorted.details.push_back("Skipped " + result.path + ": " + outcome.reason);
                    sorted.problems.emplace_back(result.path, outcome.reason);
                } else if constexpr (std::is_same_v<Outcome, CleanupOutcomes::Failed>) {
                    sorted.details.push_back("Failed " + result.path + ": " + outcome.reason);
                    sorted.problems.emplace_back(result.path, outcome.reason);
                } else if constexpr (std::is_same_v<Outcome, CleanupOutcomes::Refused>) {
                    sorted.details.push_back("Refused " + result.path + ": " +
                                             outcome.refusal.message);
                    sorted.problems.emplace_back(result.path, outcome.refusal.message);
                } else if constexpr (std::is_same_v<Outcome, CleanupOutcomes::Quarantined>) {
                    sorted.moved.insert(result.path);
                }
            },
            result.outcome);
    }
    return sorted;
}

// What of a batch counts as moved away: paths, and the sets of separate files by id.
struct MovedAway {
    // These go into the removed paths and the set ids into the removed ids, the two places where
    // isGone() looks.
    std::set<std::string> paths;
    std::set<std::string> sets;
};

// Only what the executor says it moved counts; a file set moves only as a whole. A system
// item counts once it is no longer in its place.
MovedAway movedAway(const std::vector<CleanupProposal>& userItems,
                    const std::vector<CleanupProposal>& adminItems,
                    const std::set<std::string>& moved) {
    MovedAway away;
    for (const auto& item : userItems) {
        // An item without members stands for its own path. A set needs at least one member,
        // because a test over an empty list would be true and count it as moved.
        if (!item.members) {
            if (moved.contains(item.path)) {
                away.paths.insert(item.path);
            }
        } else if (!item.members->empty() && std::all_of(item.members->begin(), item.members->end(),
                                                         [&moved](const FileMember& member) {
                                                             return moved.contains(member.path);
                                                         })) {
            // A set of three files of which two moved adds nothing here, so it stays on the list
            // with its remaining file.
            away.sets.insert(item.id);
        }
    }
    for (const auto& item : adminItems) {
        // Paths under "/.snapshot/" are not looked up on disk and do not enter the removed paths,
        // whatever the helper did with them.
        if (!item.path.starts_with("/.snapshot/") &&
            !platform::SystemFiles::entryExists(item.path)) {
            away.paths.insert(item.path);
        }
    }
    return away;
}

} // namespace

// Makes the executor's targets from proposals, for the dry run and the real move alike, so that
// both judge the same items in the same way.
std::vector<ActionTarget>
CleanupRemovals::targets(const std::vector<CleanupProposal>& proposals) const {
    std::vector<ActionTarget> made;
    for (const auto& proposal : proposals) {
        // The confirmation comes either from the list or from a single row's press kept in
        // queuedConfirmed_. The latter must therefore stay until the batch's targets are made.
        const bool confirmed = list_.individuallyConfirmed().contains(proposal.id) ||
                               queuedConfirmed_.contains(proposal.id);
        if (!proposal.members) {
            made.push_back(ActionTarget::fromProposal(proposal, confirmed, std::nullopt));
            continue;
        }
        // Each file of a set is its own target, so that one moved file never stands for the
        // folder the set shares.
        for (std::size_t number = 0; number < proposal.members->size(); ++number) {
            const FileMember& member = (*proposal.members)[number];
            ActionTarget target;
            // The number keeps ids apart within one set: a proposal "p" with two files gives "p#0"
            // and "p#1".
            target.id = proposal.id + "#" + std::to_string(number);
            target.path = member.path;
            // The identity is the one recorded with the member, not one read now, so it describes
            // the file as it was when the proposal was made.
            target.identity = {member.dev, member.inode, false};
            target.individuallyConfirmed = confirmed;
            target.allocatedSize = member.size;
            target.estimatedReclaimable = member.size;
            made.push_back(std::move(target));
        }
    }
    return made;
}

// No value means the proposals selected in the list, while an empty list means none at all. The
// callback is called on each way out, so a caller can wait for it.
void CleanupRemovals::dryRun(std::optional<std::vector<CleanupProposal>> proposals,
                             std::function<void(std::vector<DryRunEntry>)> done) {
    const std::shared_ptr<CleanupExecutor> executor = surroundings_.executor();
    if (!executor) {
        done({});
        return;
    }
    runThenApply(
        this,
        [executor, made = targets(proposals ? *proposals : list_.selectedProposals())] {
            return executor->dryRun(made);
        },
        [done](std::vector<DryRunEntry> entries) { done(std::move(entries)); },
        [done](const std::string& error) {
            // A failed dry run ends with a warning and no entries, the same answer the caller gets
            // when there is no executor.
            warnOfFailedWork(error);
            done({});
        },
        pool_);
}

void CleanupRemovals::quarantineReviewed(const std::vector<CleanupProposal>& proposals) {
    // A busy gate turns this request away, where removeNow would queue its row instead.
    if (!actionGate_.notBusy("Cleaning up", ActionArea::cleanup)) {
        return;
    }
    std::vector<CleanupProposal> remaining;
    // Items may have been moved since the sheet was filled. If none remain, quarantineProposals
    // returns without starting an action.
    std::copy_if(proposals.begin(), proposals.end(), std::back_inserter(remaining),
                 [this](const CleanupProposal& proposal) { return !isGone(proposal); });
    quarantineProposals(remaining, false, clock_.now(), ActionArea::cleanup);
}

// Expects the gate to be free, which both callers in this code test first. It splits the proposals
// by who may move them and runs the administrator's part before the executor's.
void CleanupRemovals::quarantineProposals(const std::vector<CleanupProposal>& proposals,
                                          bool suggestedByAssistant, Date confirmedAt,
                                          ActionArea area) {
    const bool executorOpen = surroundings_.executor() != nullptr;
    if (!executorOpen || proposals.empty()) {
        // Rows that came through removeNow are already marked as being removed. Without this they
        // would stay marked, since no batch will run to end them.
        mutateRemoving([&proposals](std::set<std::string>& busy) {
            for (const auto& proposal : proposals) {
                busy.erase(proposal.id);
            }
        });
        // Only a missing executor is worth a message; an empty list ends quietly.
        if (!executorOpen) {
            outcomes_.tellProblem(area,
                                  "Cleanup is unavailable: the quarantine could not be opened.");
        }
        return;
    }
    std::vector<CleanupProposal> adminItems;
    std::vector<CleanupProposal> userItems;
    // A proposal that says nothing about needing an administrator goes to the user's items.
    for (const auto& proposal : proposals) {
        (proposal.needsAdmin.value_or(false) ? adminItems : userItems).push_back(proposal);
    }
    // Administrator items get no targets, as the helper is given only their paths.
    std::vector<ActionTarget> made = targets(userItems);
    // Rows from the queue have their mark already, but those from the review sheet get it here.
    mutateRemoving([&proposals](std::set<std::string>& busy) {
        for (const auto& proposal : proposals) {
            busy.insert(proposal.id);
        }
    });
    // Taking the first title relies on the check for an empty list above.
    actionGate_.begin(RemovalText::movingProposals(proposals.size(), proposals.front().title),
                      area);

    std::vector<std::string> adminPaths;
    for (const auto& item : adminItems) {
        adminPaths.push_back(item.path);
    }
    // The helper may answer after this method has returned, so the step holds copies of all it
    // needs and no references to the arguments.
    auto moveUserItems = [this, proposals, userItems, adminItems, made, suggestedByAssistant,
                          confirmedAt, area](std::vector<std::string> adminLines) {
        moveProposalTargets(proposals, userItems, adminItems, made, suggestedByAssistant,
                            confirmedAt, area, std::move(adminLines));
    };
    if (adminPaths.empty()) {
        // Without administrator items the executor's part starts at once, with no helper lines.
        moveUserItems({});
    } else {
        surroundings_.adminQuarantine(adminPaths, std::move(moveUserItems));
    }
}

void CleanupRemovals::moveProposalTargets(const std::vector<CleanupProposal>& proposals,
                                          const std::vector<CleanupProposal>& userItems,
                                          const std::vector<CleanupProposal>& adminItems,
                                          const std::vector<ActionTarget>& made,
                                          bool suggestedByAssistant, Date confirmedAt,
                                          ActionArea area, std::vector<std::string> adminLines) {
    // The scope covers the executor's targets alone. The date is that of the user's press, not of
    // this moment, so time spent waiting counts towards its age.
    const UserAuthorization authorization(CleanupExecutor::scopeForQuarantine(made),
                                          suggestedByAssistant, confirmedAt);
    surroundings_.refreshSystemQuarantine();
    runThenApply(
        this,
        [executor = surroundings_.executor(), made, authorization,
         stopUnits = surroundings_.stopUnitsToMove] {
            // The units are stopped by the result of a dry run over the same targets, so the
            // safety checks have been made before anything is stopped.
            stopUnits(executor->dryRun(made));
            return executor->quarantine(made, authorization);
        },
        [this, userItems, adminItems, adminLines, proposals, area](CleanupBatchResult batch) {
            // The order matters: the report, the ticks, the confirmations and the marks are all
            // settled before finish(), because the next batch may start inside it and reads the
            // same state.
            reportProposalRemoval(userItems, adminItems, adminLines, area, batch);
            std::vector<std::string> ids;
            for (const auto& proposal : proposals) {
                ids.push_back(proposal.id);
            }
            // The ticks go for the whole batch, also for items that were refused or failed; the
            // user has to choose those again.
            list_.forgetTicks(ids);
            mutateQueuedConfirmed([&proposals](std::set<std::string>& confirmed) {
                for (const auto& proposal : proposals) {
                    confirmed.erase(proposal.id);
                }
            });
            mutateRemoving([&proposals](std::set<std::string>& busy) {
                for (const auto& proposal : proposals) {
                    busy.erase(proposal.id);
                }
            });
            // Kept for the signal, so that a receiver knows whether another action is already
            // running when it hears of this one.
            const bool startedNext = actionGate_.finish();
            std::vector<std::string> userPaths;
            for (const auto& item : userItems) {
                userPaths.push_back(item.path);
            }
            Q_EMIT proposalsRemoved(userPaths, startedNext);
        },
        [this, proposals, area](const std::string& error) {
            // The work itself failed, so there are no results for each item: one problem is told,
            // the rows are released and the ticks are left alone.
            outcomes_.tellProblem(area, "Cleaning up: " + error);
            mutateRemoving([&proposals](std::set<std::string>& busy) {
                for (const auto& proposal : proposals) {
                    busy.erase(proposal.id);
                }
            });
            actionGate_.finish();
        },
        pool_);
}

void CleanupRemovals::reportProposalRemoval(const std::vector<CleanupProposal>& userItems,
                                            const std::vector<CleanupProposal>& adminItems,
                                            const std::vector<std::string>& adminLines,
                                            ActionArea area, const CleanupBatchResult& batch) {
    const BatchOutcomes outcomes = sortedOutcomes(batch);
    std::string result;
    // An iterator, so that a helper line used as the headline is not repeated among the details.
    auto helperLines = adminLines.begin();
    // The executor's summary leads whenever there were user items. With system items only and the
    // lines "A" and "B", "A" becomes the headline and "B" a detail.
    if (!userItems.empty()) {
        result = outcomes.moved.empty() ? RemovalText::proposalsNotMoved(userItems.size())
                                        : batch.summary;
    } else if (helperLines != adminLines.end()) {
        result = *helperLines++;
    }
    std::vector<std::string> allDetails(helperLines, adminLines.end());
    allDetails.insert(allDetails.end(), outcomes.details.begin(), outcomes.details.end());

    // A system item the helper left in its place failed, whatever the helper's lines say.
    const auto adminFailed = static_cast<std::size_t>(
        std::count_if(adminItems.begin(), adminItems.end(), [](const CleanupProposal& item) {
            return !item.path.starts_with("/.snapshot/") &&
                   platform::SystemFiles::entryExists(item.path);
        }));
    // With three paths moved, two system items and one of those still in place, 3 + 2 - 1 = 4
    // items count as done and one is added to the problems.
    outcomes_.tellOutcome(area, result, std::move(allDetails),
                          outcomeOfItems(outcomes.moved.size() + adminItems.size() - adminFailed,
                                         outcomes.problems.size() + adminFailed));
    noteHeld(batch);
    mutateRowProblems([&outcomes](std::map<std::string, std::string>& rows) {
        for (const auto& [path, problem] : outcomes.problems) {
            rows[path] = problem;
        }
    });
    const MovedAway moved = movedAway(userItems, adminItems, outcomes.moved);
    mutateRemovedPaths([&moved](std::set<std::string>& removed) {
        removed.insert(moved.paths.begin(), moved.paths.end());
    });
    // A set is remembered by its id, because its files share a folder and that path must not count
    // as removed.
    mutateRemovedIDs([&moved](std::set<std::string>& removed) {
        removed.insert(moved.sets.begin(), moved.sets.end());
    });
}

void CleanupRemovals::removeNow(const CleanupProposal& proposal, bool confirmed, ActionArea area) {
    // The mark covers both waiting and moving, so a second press on the same row neither queues it
    // twice nor renews its date.
    if (removing_.contains(proposal.id)) {
        return;
    }
    // The date and the area are kept by id beside the queue until drainRemovalQueue takes the
    // proposal into a batch.
    proposalConfirmedAt_[proposal.id] = clock_.now();
    proposalAskedIn_[proposal.id] = area;
    forgetHeld({proposal.path});
    mutateRowProblems([&proposal](std::map<std::string, std::string>& problems) {
        problems.erase(proposal.path);
    });
    // Remembered apart from the list's ticks, and read by targets() when the batch is made.
    if (confirmed) {
        mutateQueuedConfirmed([&proposal](std::set<std::string>& ids) { ids.insert(proposal.id); });
    }
    mutateRemoving([&proposal](std::set<std::string>& busy) { busy.insert(proposal.id); });
    mutateRemovalQueue(
        [&proposal](std::vector<CleanupProposal>& queue) { queue.push_back(proposal); });
    // Starts the batch at once if the gate is free. Otherwise the proposal stays queued, and
    // startWaitingAction comes back to it.
    drainRemovalQueue();
}

// Takes one area's proposals out of the queue, drops the expired ones and moves the rest as a
// single batch. False means that nothing was started, either because an action is running or
// because nothing is left.
bool CleanupRemovals::drainRemovalQueue() {
    if (actionGate_.working() || removalQueue_.empty()) {
        return false;
    }
    const auto askedIn = [this](const CleanupProposal& proposal) {
        const auto found = proposalAskedIn_.find(proposal.id);
        return found != proposalAskedIn_.end() ? found->second : ActionArea::cleanup;
    };
    // One batch tells one screen; proposals asked for elsewhere wait for the next batch.
    const ActionArea area = askedIn(removalQueue_.front());
    std::vector<CleanupProposal> later;
    std::vector<CleanupProposal> fresh;
    std::vector<CleanupProposal> expired;
    std::optional<Date> earliest;
    for (const auto& proposal : removalQueue_) {
        if (askedIn(proposal) != area) {
            // These keep their order and their stored date and area, so waiting for another batch
            // does not make them look fresher.
            later.push_back(proposal);
            continue;
        }
        // The stored entries are used up here, whether the proposal turns out fresh or expired.
        proposalAskedIn_.erase(proposal.id);
        const auto found = proposalConfirmedAt_.find(proposal.id);
        const Date confirmedAt = found != proposalConfirmedAt_.end() ? found->second : clock_.now();
        proposalConfirmedAt_.erase(proposal.id);
        if (confirmationExpired(confirmedAt)) {
            expired.push_back(proposal);
            continue;
        }
        // The batch moves under one confirmation: the oldest of its presses dates it.
        if (!earliest || confirmedAt.secondsSince(*earliest) < 0) {
            earliest = confirmedAt;
        }
        fresh.push_back(proposal);
    }
    // The queue is cut down before anything starts, so that a batch's proposals cannot be taken a
    // second time.
    mutateRemovalQueue([&later](std::vector<CleanupProposal>& queue) { queue = later; });
    if (!expired.empty()) {
        // Expired rows lose their mark, or removeNow would ignore every new press on them.
        mutateRemoving([&expired](std::set<std::string>& busy) {
            for (const auto& proposal : expired) {
                busy.erase(proposal.id);
            }
        });
        // The confirmation ends with the request; a later press has to give its own.
        mutateQueuedConfirmed([&expired](std::set<std::string>& confirmed) {
            for (const auto& proposal : expired) {
                confirmed.erase(proposal.id);
            }
        });
    }
    if (!expired.empty()) {
        // A single expired item is named by its title, several by their number, such as "3 items".
        outcomes_.tellProblem(area,
                              RemovalText::confirmationExpired(
                                  expired.size() == 1 ? expired.front().title
                                                      : std::to_string(expired.size()) + " items"));
    }
    // The call to itself comes to an end, because each round takes at least the front proposal out
    // of the queue.
    if (fresh.empty()) {
        // Only expired requests of that area: the next area's may start.
        return !removalQueue_.empty() && drainRemovalQueue();
    }
    // The date has a value here, since it is set for the first proposal that goes into the fresh
    // list.
    quarantineProposals(fresh, false, *earliest, area);
    return true;
}

bool CleanupRemovals::isGone(const CleanupProposal& proposal) const {
    // A file set is known by its id, as reportProposalRemoval records it, and its shared path is
    // not asked about.
    if (proposal.members) {
        return removedIDs_.contains(proposal.id);
    }
    // A compressed item is still there but no longer a proposal: its space has been won.
    return surroundings_.compressed(proposal.path) || isRemoved(proposal.path);
}

// A path also counts as removed when a folder above it was, since its contents went with it.
bool CleanupRemovals::isRemoved(const std::string& path) const {
    if (removedPaths_.contains(path)) {
        return true;
    }
    std::string current = path;
    while (true) {
        const auto slash = current.rfind('/');
        // The search ends before the root: a slash at position 0, or none at all, leaves no folder
        // to try.
        if (slash == std::string::npos || slash == 0) {
            return false;
        }
        // For "/a/b/c" this tries "/a/b" and then "/a". Cutting only at slashes keeps a removed
        // "/a/b" from matching "/a/bc".
        current.resize(slash);
        if (removedPaths_.contains(current)) {
            return true;
        }
    }
}

// The id is looked for among the waiting proposals and the path among the waiting path requests; a
// part without a value is not asked about. An action that already runs has left its queue and
// gives false.
bool CleanupRemovals::isQueuedForRemoval(const std::optional<std::string>& id,
                                         const std::optional<std::string>& path) const {
    if (id && std::any_of(removalQueue_.begin(), removalQueue_.end(),
                          [&id](const CleanupProposal& queued) { return queued.id == *id; })) {
        return true;
    }
    return path && std::any_of(pathRemovalQueue_.begin(), pathRemovalQueue_.end(),
                               [&path](const PathRemoval& request) {
                                   return std::find(request.paths.begin(), request.paths.end(),
                                                    *path) != request.paths.end();
                               });
}

} // namespace orvane
