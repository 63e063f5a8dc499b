// The archive job: admission, one item after the other on the storage work pool, progress
// tagged by job and item, audit entries and the final sentence.

#include "OrvaneApp/Model/Jobs/ArchiveJobText.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/ProgressMailbox.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Archive/ArchiveError.hpp"
#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "Platform/HeapRelease.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <exception>
#include <utility>

namespace orvane {

namespace {

// An application without a version set is written down as "dev", so the text handed to the
// archiver is never empty.
std::string applicationVersionText() {
    const auto version = QCoreApplication::applicationVersion().toStdString();
    return version.empty() ? "dev" : version;
}

// One progress report, with the job and the position of the item it belongs to.
struct ArchiveProgress {
    std::uint64_t serial = 0;
    std::size_t position = 0;
    ZrkArchive::Phase phase = ZrkArchive::Phase::scanning;
    std::int64_t done = 0;
    std::int64_t total = 0;
};

// What became of one item, carried back from the worker.
struct ItemOutcome {
    std::optional<ZrkArchive::CreateResult> result;
    // Starts as `failed` because an exception other than `ArchiveError` brings no case of its own
    // and is then handled as an ordinary failure.
    ZrkArchive::ArchiveError::Case errorCase = ZrkArchive::ArchiveError::Case::failed;
    std::string description;
    std::vector<OpenFiles::Holder> holders;
    // The holders' identities, read at once so that a later quit reaches only them.
    std::map<std::int32_t, ProcessIdentity> identities;
    // What runs that ended without finishing had left hidden in the item's folder, put back
    // (or named) before this one, a sentence each.
    std::vector<std::string> putBack;
};

// Runs on the worker and turns both kinds of exception into fields of the outcome, so the callback
// can treat success, stop and failure in one place. `result` is set only when `create` returned.
ItemOutcome archiveOne(const std::string& path, const std::string& home,
                       const ZrkArchive::PathRefusal& policy,
                       const std::set<std::string>& openFiles, const std::string& version,
                       const std::shared_ptr<CompressionStop>& stop,
                       const ZrkArchive::Progress& progress) {
    ItemOutcome outcome;
    try {
        outcome.result = ZrkArchive::create(path, home, policy, openFiles, version, stop, progress);
    } catch (const ZrkArchive::ArchiveError& error) {
        outcome.errorCase = error.errorCase();
        outcome.description = error.what();
        outcome.holders = error.holders();
        for (const auto& holder : outcome.holders) {
            for (const auto pid : holder.pids) {
                // A process whose identity cannot be read is left out, so `identities` may hold
                // fewer pids than `holders`.
                if (auto identity = ProcessIdentity::of(pid)) {
                    outcome.identities.emplace(pid, *identity);
                }
            }
        }
    } catch (const std::exception& error) {
        outcome.description = error.what();
    }
    // The compressors' blocks were freed into the threads' pools; the application keeps
    // running long after, so their pages go back now.
    platform::releaseFreeHeap();
    return outcome;
}

} // namespace

// Everything one job carries from item to item. The callbacks share it through a shared pointer
// and are the ones to change it, while each worker receives copies of the fields it needs.
struct JobsModel::ArchiveRun {
    std::uint64_t serial = 0;
    std::vector<std::string> admitted;
    // Refusal lines of the request first, then failures and problems.
    std::vector<std::string> details;
    // The same object is kept in the job state: `stopArchiving` makes the request there, and
    // `archiveNext` and the running worker see it here.
    std::shared_ptr<CompressionStop> stop;
    ZrkArchive::PathRefusal policy;
    std::string home;
    std::string version;
    // Shared and constant, so handing it to each item's worker copies a pointer and not the set.
    std::shared_ptr<const std::set<std::string>> openFiles;
    std::vector<ZrkArchive::CreateResult> results;
    // Set when an item was skipped or broken off by a stop. A request that comes too late to
    // affect any item leaves it false.
    bool stopped = false;
    // Told after the details: items of interrupted runs put back on the way.
    std::vector<std::string> putBack;
};

// Sorts the request into refused, busy and admitted paths, answers at once if nothing is admitted
// or a job is running, and otherwise records the start, resets the job state and begins with the
// first item. The work continues in `archiveNext` after this method has returned.
void JobsModel::archive(const std::vector<std::string>& paths, ActionArea area) {
    const auto requested = ArchiveJobText::distinct(paths);
    const auto policy = removalPolicy_().refusalMessages();
    std::vector<std::string> refusalLines;
    std::map<std::string, std::string> refusals;
    std::vector<std::string> admitted;
    for (const auto& path : requested) {
        if (auto refusal = ZrkArchive::refusal(path, home_, policy)) {
            refusalLines.push_back(ArchiveJobText::line(path, *refusal));
            refusals.emplace(path, std::move(*refusal));
        } else if (!archiveJob_.busy.contains(path)) {
            admitted.push_back(path);
        }
    }
    // Nothing of a request that is only answered was done.
    const auto answer = [this, area](std::string message, std::vector<std::string> details) {
        mutateArchiveJob([&](ArchiveState& job) {
            job.message = message;
            job.details = std::move(details);
            job.outcome = OutcomeKind::notDone;
            job.askedIn = area;
        });
        outcomes_.tellNewest(message);
    };
    if (admitted.empty()) {
        // No refusal and nothing admitted means that the request was empty or named only busy
        // items.
        if (refusalLines.empty()) {
            answer(ArchiveJobText::nothingToArchive, {});
        } else {
            // The first refusal becomes the message and the others the details, so three refusals
            // give one message and two detail lines.
            answer(refusalLines.front(), {refusalLines.begin() + 1, refusalLines.end()});
        }
        return;
    }
    // Checked after the empty case, so a request with nothing to admit gets its own answer instead
    // of being told to wait. Only the message changes here; the running job keeps its progress and
    // its items.
    if (archiveJob_.working) {
        mutateArchiveJob([](ArchiveState& job) { job.message = ArchiveJobText::hasToWait; });
        outcomes_.tellNewest(ArchiveJobText::hasToWait);
        return;
    }
    // Nothing is removed unless the log says it was about to be.
    try {
        audit_->recordOrThrow(
            {.actor = AuditActor::user,
             .action = "archive",
             .target = ArchiveJobText::jobTarget(admitted),
             .outcome = AuditOutcome::started,
             .detail = Format::counted(admitted.size(), "item", "items") + " into .zrk archives"});
    } catch (const std::exception&) {
        answer(ArchiveJobText::auditUnwritable, {});
        return;
    }

    auto run = std::make_shared<ArchiveRun>();
    // A new number for each job lets late progress reports of an earlier one be recognised and
    // dropped.
    run->serial = ++archiveJobSerial_;
    run->admitted = admitted;
    run->details = refusalLines;
    run->stop = std::make_shared<CompressionStop>();
    run->policy = policy;
    run->home = home_;
    run->version = applicationVersionText();
    RowProblemChanges problems;
    // An empty value clears the row's earlier problem. All requested rows are cleared first and
    // the refused ones filled in afterwards; the other way round the refusals would be lost.
    for (const auto& path : requested) {
        problems[path] = std::nullopt;
    }
    for (const auto& [path, refusal] : refusals) {
        problems[path] = "Not archived: " + refusal;
    }
    Q_EMIT rowProblemsChanged(problems);
    mutateArchiveJob([&](ArchiveState& job) {
        // Starting from a fresh state drops the last job's message, details and outcome. Blockers
        // and force marks are moved over from the old state, because they may belong to items
        // outside this request.
        ArchiveState next;
        next.working = true;
        next.busy = {admitted.begin(), admitted.end()};
        next.stop = run->stop;
        next.blockers = std::move(job.blockers);
        next.blockerIdentities = std::move(job.blockerIdentities);
        next.forceNeeded = std::move(job.forceNeeded);
        // The requested items are being tried or refused anew, so what was known about their
        // blockers no longer holds.
        for (const auto& path : requested) {
            next.blockers.erase(path);
            next.blockerIdentities.erase(path);
            next.forceNeeded.erase(path);
        }
        next.count = static_cast<int>(admitted.size());
        next.askedIn = area;
        job = std::move(next);
    });
    // One snapshot of the open files serves every item of the job.
    runThenApply(
        this, [] { return OpenFiles::paths(); },
        [this, run](std::set<std::string> open) {
            run->openFiles = std::make_shared<const std::set<std::string>>(std::move(open));
            archiveNext(run, 0);
        },
        [this, run](const std::string&) {
            // If the open files cannot be listed the job goes on with an empty set; the worker
            // dereferences this pointer, so it must not stay null.
            run->openFiles = std::make_shared<const std::set<std::string>>();
            archiveNext(run, 0);
        },
        pool_);
}

// Only asks for the stop. The job ends later, when the current item has come back and
// `archiveNext` has skipped the rest; until then `stopping` shows that the request was made.
void JobsModel::stopArchiving() {
    // There is no stop object between jobs, as `endArchiveJob` clears it, so a call then does
    // nothing.
    if (!archiveJob_.stop) {
        return;
    }
    archiveJob_.stop->request();
    mutateArchiveJob([](ArchiveState& job) { job.stopping = true; });
}

// Handles one item and is called again by that item's callback with the next position, so items
// never overlap. At the end of the list it hands over to `endArchiveJob`.
void JobsModel::archiveNext(std::shared_ptr<ArchiveRun> run, std::size_t position) {
    // A stop skips every item not yet begun; they stay as they were.
    while (position < run->admitted.size() && run->stop->isRequested()) {
        run->stopped = true;
        mutateArchiveJob([&](ArchiveState& job) { job.busy.erase(run->admitted[position]); });
        ++position;
    }
    if (position == run->admitted.size()) {
        endArchiveJob(std::move(run));
        return;
    }
    const auto path = run->admitted[position];
    // Index and cleared counters are set before the worker starts, since reports are accepted only
    // if they match the index.
    mutateArchiveJob([&](ArchiveState& job) {
        job.index = static_cast<int>(position);
        job.current = PathUtil::lastComponent(path);
        job.phase = ZrkArchive::Phase::scanning;
        job.done = 0;
        job.total = 0;
    });
    // Reports are tagged by job and position: a name may repeat, a position does not.
    const ProgressMailbox<ArchiveProgress> mailbox(this, [this](const ArchiveProgress& report) {
        // Drops reports from another job, from a job that has ended and from an earlier item. A
        // late one for position 0 arriving while `index` is 1 would otherwise show the wrong
        // item's numbers.
        if (report.serial != archiveJobSerial_ || !archiveJob_.working ||
            archiveJob_.index != static_cast<int>(report.position)) {
            return;
        }
        mutateArchiveJob([&](ArchiveState& job) {
            job.phase = report.phase;
            job.done = report.done;
            job.total = report.total;
        });
    });
    ZrkArchive::Progress progress = [mailbox, serial = run->serial,
                                     position](ZrkArchive::Phase phase, std::int64_t done,
                                               std::int64_t total) {
        mailbox.put({serial, position, phase, done, total});
    };
    runThenApply(
        this,
        [path, home = run->home, policy = run->policy, openFiles = run->openFiles,
         version = run->version, stop = run->stop, progress = std::move(progress),
         work = ZrkArchive::ArchiveWorkRegister(dataFolder_)] {
            // Leftovers in the item's parent folder are dealt with before the new archive is begun
            // there, on the same worker.
            auto putBack = work.prepare(PathUtil::parent(path).value_or("/")).sentences();
            auto outcome = archiveOne(path, home, policy, *openFiles, version, stop, progress);
            outcome.putBack = std::move(putBack);
            return outcome;
        },
        [this, run, position, path](ItemOutcome outcome) {
            const auto itemLine = [&](const std::string& reason) {
                return ArchiveJobText::line(path, reason);
            };
            run->putBack.insert(run->putBack.end(), outcome.putBack.begin(), outcome.putBack.end());
            // A result counts as success even when it lists problems: these go into the details,
            // while the audit entry says succeeded and the result is kept for the final message.
            if (outcome.result) {
                const auto& result = *outcome.result;
                for (const auto& problem : result.problems) {
                    run->details.push_back(itemLine(problem));
                }
                audit_->record(
                    {.actor = AuditActor::user,
                     .action = "archive",
                     .target = path,
                     .outcome = AuditOutcome::succeeded,
                     .detail =
                         result.archive + ", " +
                         Format::bytes(std::max<std::int64_t>(result.manifest.bytes, 0)) +
                         " \u2192 " +
                         Format::bytes(std::max<std::int64_t>(result.archiveBytes, 0)) +
                         ", original removed: " + (result.removedOriginal ? "true" : "false")});
                run->results.push_back(result);
            } else {
                using Case = ZrkArchive::ArchiveError::Case;
                // A stop is what the user asked for, so it adds no detail line and no row problem,
                // but it is still audited as failed below.
                if (outcome.errorCase == Case::stopped) {
                    run->stopped = true;
                } else {
                    run->details.push_back(itemLine(outcome.description));
                }
                // Keeps who holds the item open, together with the identities read on the worker,
                // so that the blockers can be shown for this path.
                if (outcome.errorCase == Case::inUse) {
                    mutateArchiveJob([&](ArchiveState& job) {
                        job.blockers[path] = outcome.holders;
                        job.blockerIdentities[path] = outcome.identities;
                    });
                }
                if (outcome.errorCase != Case::stopped) {
                    Q_EMIT rowProblemsChanged({{path, "Not archived: " + outcome.description}});
                }
                audit_->record({.actor = AuditActor::user,
                                .action = "archive",
                                .target = path,
                                .outcome = AuditOutcome::failed,
                                .detail = outcome.description});
            }
            // The item leaves the busy set whether it succeeded or not, and before the next one
            // begins.
            mutateArchiveJob([&](ArchiveState& job) { job.busy.erase(path); });
            archiveNext(run, position + 1);
        },
        warnOfFailedWork, pool_);
}

// Turns the collected run into the final message and state. It is reached after the last item and
// also when a stop skipped the remaining ones.
void JobsModel::endArchiveJob(std::shared_ptr<ArchiveRun> run) {
    std::vector<ArchiveJobText::ArchivedItem> archived;
    for (const auto& result : run->results) {
        archived.push_back({result.manifest.root, PathUtil::lastComponent(result.archive),
                            result.manifest.bytes, result.archiveBytes, result.removedOriginal});
    }
    // The count of details includes the refusals from admission, so refused items also weigh on
    // the message.
    const auto message = ArchiveJobText::finalMessage(archived, run->stopped, run->details.size());
    mutateArchiveJob([&](ArchiveState& job) {
        job.message = message;
        job.details =
            ArchiveJobText::shownDetails(run->details, run->putBack, ArchiveState::maxDetails);
        // An item skipped by a stop was not done either.
        job.outcome =
            outcomeOfItems(run->results.size(), run->details.size() + (run->stopped ? 1 : 0));
        // The last successful item in order is remembered, and a job without any success clears
        // the one from before.
        job.lastArchive = run->results.empty()
                              ? std::nullopt
                              : std::optional<std::string>(run->results.back().archive);
        job.current.reset();
        job.phase.reset();
        job.stop.reset();
        job.stopping = false;
        job.working = false;
    });
    outcomes_.tellNewest(message);
    // Sent for all admitted items, including failed and skipped ones, and after the state above is
    // final, so receivers find the job no longer working.
    Q_EMIT itemsReplaced(run->admitted);
}

} // namespace orvane
