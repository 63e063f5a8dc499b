// The compression job, its undo, and the compression offers and lists of the screens.

#include "OrvaneApp/Model/Jobs/ArchiveJobText.hpp"
#include "OrvaneApp/Model/Jobs/CompressionAdvice.hpp"
#include "OrvaneApp/Model/Jobs/CompressionJobText.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Shell/ProgressMailbox.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Compression/CompressionDeclines.hpp"
#include "OrvaneStorage/Compression/CompressionLog.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "OrvaneStorage/Compression/TreeCompressionResult.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"

#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <utility>

namespace orvane {

namespace {

// Off the GUI thread only: the list may hold tens of thousands of files.
JobsModel::DeclinedFiles readDeclines(const std::string& path) {
    // The map is shared as constant, so passing the list on copies a pointer and not its many
    // entries.
    return std::make_shared<const std::map<std::string, CompressionDecline>>(
        CompressionDeclines(path).load());
}

// One progress report of a tree compression, with its job and item.
struct TreeProgress {
    // The serial and the position let the receiver drop a report that arrives after its job or
    // item has ended.
    std::uint64_t serial = 0;
    std::size_t position = 0;
    int filesDone = 0;
    int filesTotal = 0;
    std::int64_t saved = 0;
};

// Adds one item's result to the job's totals. The item is taken by value so that its notes and
// declines can be moved out; failures and records are collected without a limit here.
void addUp(TreeCompressionResult& totals, TreeCompressionResult item) {
    totals.compressed += item.compressed;
    totals.saved += item.saved;
    totals.skipped += item.skipped;
    totals.failed.insert(totals.failed.end(), item.failed.begin(), item.failed.end());
    totals.records.insert(totals.records.end(), item.records.begin(), item.records.end());
    for (auto& note : item.notes) {
        // The limit holds for the whole job and not per item, so notes of early items can use up
        // the room of later ones.
        if (totals.notes.size() >= TreeCompressionResult::maxNotes) {
            break;
        }
        totals.notes.push_back(std::move(note));
    }
    for (auto& [path, decline] : item.declined) {
        totals.declined.insert_or_assign(path, std::move(decline));
    }
    totals.stopped = totals.stopped || item.stopped;
}

template <typename T>
void appendFirst(std::vector<T>& into, const std::vector<T>& from, std::size_t count) {
    // The smaller count keeps the end iterator in range when `from` holds fewer than `count`
    // elements.
    into.insert(into.end(), from.begin(),
                from.begin() + static_cast<std::ptrdiff_t>(std::min(count, from.size())));
}

} // namespace

// What one job carries from step to step. The callbacks share it through a shared pointer, while
// the background work gets copies of the values it needs; only the stop flag and the constant set
// of open files are shared with it.
struct JobsModel::CompressionRun {
    std::uint64_t serial = 0;
    std::vector<std::string> admitted;
    std::vector<std::string> refusalLines;
    std::shared_ptr<CompressionStop> stop;
    std::string home;
    std::string log;
    std::string declines;
    std::shared_ptr<const std::set<std::string>> openFiles;
    TreeCompressionResult totals;
};

// `undone` names the paths whose records leave the log at the end; `failures` holds finished lines
// for the details.
struct JobsModel::UndoRun {
    std::vector<std::string> requested;
    std::string log;
    std::set<std::string> undone;
    std::vector<std::string> failures;
};

std::string JobsModel::compressionLogPath() const {
    return (dataFolder_ / "compressed.json").string();
}

std::string JobsModel::compressionDeclinesPath() const {
    return (dataFolder_ / "compress-declined.json").string();
}

// Checks the request in a fixed order: refusals per path, nothing left to do, another job running,
// audit entry. Only when these are passed is the state set to working and the chain compressNext
// to endCompressionJob begun. An earlier return leaves the running job's progress alone and
// changes only the message, its outcome and its area.
void JobsModel::compress(const std::vector<std::string>& paths, ActionArea area) {
    // A path named twice is compressed once: its second pass would only pass over its files.
    const auto requested = ArchiveJobText::distinct(paths);
    std::vector<std::string> refusalLines;
    std::vector<std::string> admitted;
    for (const auto& path : requested) {
        // The refusal by path goes first; the volume is looked up only for a path that passes it.
        auto refusal = InPlaceCompression::refusal(path, home_);
        if (!refusal) {
            refusal = compressionVolumeRefusal(path);
        }
        if (refusal) {
            refusalLines.push_back(ArchiveJobText::line(path, *refusal));
        } else if (!compressionJob_.busy.contains(path)) {
            admitted.push_back(path);
        }
    }
    // Nothing of a request that is only answered was done.
    const auto answer = [this, area](const std::string& message) {
        mutateCompressionJob([&](CompressState& job) {
            job.message = message;
            job.outcome = OutcomeKind::notDone;
            job.askedIn = area;
        });
        outcomes_.tellNewest(message);
    };
    // When refusals are the reason that nothing is left, the first of them is the answer, so the
    // user sees a cause and not just that nothing was done.
    if (admitted.empty()) {
        answer(refusalLines.empty() ? CompressionJobText::nothingToCompress : refusalLines.front());
        return;
    }
    if (compressionJob_.working) {
        answer(CompressionJobText::hasToWait);
        return;
    }
    // The started entry is written before any file is touched. If that fails, the job does not
    // begin and its state has not yet been set to working.
    try {
        audit_->recordOrThrow({.actor = AuditActor::user,
                               .action = "compress",
                               .target = ArchiveJobText::jobTarget(admitted),
                               .outcome = AuditOutcome::started,
                               .detail = Format::counted(admitted.size(), "item", "items") +
                                         ", btrfs compression in place"});
    } catch (const std::exception&) {
        answer(CompressionJobText::auditUnwritable);
        return;
    }
    auto run = std::make_shared<CompressionRun>();
    // A new serial makes late progress reports of an earlier job fail the comparison in
    // compressNext.
    run->serial = ++compressionJobSerial_;
    run->admitted = admitted;
    run->refusalLines = std::move(refusalLines);
    run->stop = std::make_shared<CompressionStop>();
    run->home = home_;
    run->log = compressionLogPath();
    run->declines = compressionDeclinesPath();
    // The paths become busy before the first background step, so a row shows its item as taken
    // while the open files are still being listed.
    mutateCompressionJob([&](CompressState& job) {
        job.working = true;
        job.busy.insert(admitted.begin(), admitted.end());
        job.done = 0;
        job.total = static_cast<int>(admitted.size());
        job.savedSoFar = 0;
        job.filesDone = 0;
        job.filesTotal = 0;
        job.stopping = false;
        job.message.reset();
        job.askedIn = area;
        job.stop = run->stop;
    });
    // The open files are listed once, before the first item, and that same set serves each item of
    // the job.
    runThenApply(
        this, [] { return OpenFiles::paths(); },
        [this, run](std::set<std::string> open) {
            run->openFiles = std::make_shared<const std::set<std::string>>(std::move(open));
            compressNext(run, 0);
        },
        [this, run](const std::string&) {
            run->openFiles = std::make_shared<const std::set<std::string>>();
            compressNext(run, 0);
        },
        pool_);
}

// Only sets the shared flag and marks the state as stopping. The job ends by its usual way:
// compressNext sees the flag before the next item, and `working` stays true until
// endCompressionJob has finished. An undo job is not affected.
void JobsModel::stopCompressing() {
    if (!compressionJob_.stop || compressionJob_.undoing) {
        return;
    }
    compressionJob_.stop->request();
    mutateCompressionJob([](CompressState& job) { job.stopping = true; });
}

// Handles the item at `position` and is called again from its callback with the next position, so
// the items run one after another. Reaching the end of the list leads to endCompressionJob,
// whether the job was stopped or not.
void JobsModel::compressNext(std::shared_ptr<CompressionRun> run, std::size_t position) {
    // After a stop the remaining items are only taken off the busy set. With 5 items and a stop
    // during position 2, the next call frees positions 3 and 4 and then ends the job. A stop that
    // comes after the last item has finished does not enter this loop, so it does not mark the job
    // as stopped.
    while (position < run->admitted.size() && run->stop->isRequested()) {
        run->totals.stopped = true;
        mutateCompressionJob([&](CompressState& job) { job.busy.erase(run->admitted[position]); });
        ++position;
    }
    if (position == run->admitted.size()) {
        endCompressionJob(std::move(run));
        return;
    }
    const auto path = run->admitted[position];
    mutateCompressionJob([&](CompressState& job) {
        job.current = PathUtil::lastComponent(path);
        job.done = static_cast<int>(position);
        job.filesDone = 0;
        job.filesTotal = 0;
    });
    // Reports count only the current item's savings, so the sum of the earlier items is added.
    // With 300 bytes saved before and 50 reported, 350 are shown.
    const auto savedBefore = run->totals.saved;
    const ProgressMailbox<TreeProgress> mailbox(
        this, [this, savedBefore](const TreeProgress& report) {
            const auto& running = compressionJob_;
            // A report counts only if its job is the latest one, that job is a compression still
            // running, and its item is the current one. Without the position test, a late report
            // could put the previous item's file counts on the next item.
            if (report.serial != compressionJobSerial_ || !running.working || running.undoing ||
                running.done != static_cast<int>(report.position)) {
                return;
            }
            mutateCompressionJob([&](CompressState& job) {
                job.savedSoFar = savedBefore + report.saved;
                job.filesDone = report.filesDone;
                job.filesTotal = report.filesTotal;
            });
        });
    runThenApply(
        this,
        [path, home = run->home, now = clock_.now(), openFiles = run->openFiles, stop = run->stop,
         log = run->log, mailbox, serial = run->serial, position] {
            // The journal lives in the background step for as long as compressTree runs, since the
            // callback refers to it. Records reach the log as they are handed over, before
            // endCompressionJob adds the collected ones.
            const CompressionLog journal(log);
            return InPlaceCompression::compressTree(
                path, home, now, *openFiles, stop,
                [&journal](const std::vector<CompressionRecord>& records) {
                    journal.append(records);
                },
                0.25,
                [&](int done, int total, std::int64_t saved) {
                    mailbox.put({serial, position, done, total, saved});
                });
        },
        [this, run, path, position](TreeCompressionResult result) {
            // Worked out before the result is moved into the totals. Skipped files do not count
            // against an item, but one failure, a stop or no compressed file at all does.
            const bool complete =
                result.compressed >= 1 && result.failed.empty() && !result.stopped;
            addUp(run->totals, std::move(result));
            mutateCompressionJob([&](CompressState& job) {
                if (complete) {
                    job.compressedPaths.insert(path);
                }
                job.busy.erase(path);
                // The item's final result replaces the last progress figure, which may have been
                // older.
                job.savedSoFar = run->totals.saved;
            });
            compressNext(run, position + 1);
        },
        warnOfFailedWork, pool_);
}

// Closes a job in two steps: the lists are written in the background, then the result is shown,
// audited and announced. `working` stays true in between, so a new request is told to wait until
// the lists are written.
void JobsModel::endCompressionJob(std::shared_ptr<CompressionRun> run) {
    // Dropping the stop flag first makes stopCompressing do nothing while the lists are being
    // written.
    mutateCompressionJob([](CompressState& job) {
        job.stop.reset();
        job.stopping = false;
    });
    // The declines are read back after the new ones are added, so the list kept in memory includes
    // this job's.
    runThenApply(
        this,
        [log = run->log, declines = run->declines, records = run->totals.records,
         declined = run->totals.declined] {
            CompressionLog(log).add(records);
            CompressionDeclines(declines).add(declined);
            return readDeclines(declines);
        },
        [this, run](DeclinedFiles declined) {
            storeDeclines(std::move(declined));
            const auto& totals = run->totals;
            const CompressionJobText::Totals counts{totals.compressed, totals.skipped,
                                                    totals.failed.size(), totals.declined.size(),
                                                    totals.saved};
            const auto message = totals.stopped ? CompressionJobText::stoppedMessage(counts)
                                                : CompressionJobText::finalMessage(counts);
            // Refusals are listed in full, then at most 8 failures and 8 notes. With 2 refusals,
            // 12 failures and 3 notes, 13 lines are shown.
            std::vector<std::string> details = run->refusalLines;
            appendFirst(details, totals.failed, 8);
            appendFirst(details, totals.notes, 8);
            std::string detail = std::to_string(totals.compressed) + " compressed, " +
                                 Format::bytes(std::max<std::int64_t>(totals.saved, 0)) +
                                 " freed, " + std::to_string(totals.skipped) + " skipped, " +
                                 std::to_string(totals.failed.size()) + " failed";
            if (totals.stopped) {
                detail += ", stopped by the user";
            }
            // Notes and files left as they are beside compressed ones are not failures; a stop
            // leaves items not done, and a job that compressed nothing did nothing.
            const OutcomeKind outcome =
                totals.compressed < 1
                    ? OutcomeKind::notDone
                    : outcomeOfItems(static_cast<std::size_t>(totals.compressed),
                                     run->refusalLines.size() + totals.failed.size() +
                                         (totals.stopped ? 1 : 0));
            mutateCompressionJob([&](CompressState& job) {
                job.message = message;
                job.details = std::move(details);
                job.outcome = outcome;
            });
            outcomes_.tellNewest(message);
            // This entry closes the started one from `compress`, with the same action and target.
            // Its outcome depends on failed files alone; a stop appears only in the detail text,
            // and refusals do not appear.
            audit_->record(
                {.actor = AuditActor::user,
                 .action = "compress",
                 .target = ArchiveJobText::jobTarget(run->admitted),
                 .outcome = totals.failed.empty() ? AuditOutcome::succeeded : AuditOutcome::failed,
                 .detail = detail});
            // The state is released only after the message and the audit entry are in place. The
            // signal follows, so a receiver that reads the state finds the job finished. It names
            // all admitted items, including those a stop left untouched.
            mutateCompressionJob([](CompressState& job) {
                job.current.reset();
                job.working = false;
            });
            Q_EMIT itemsReplaced(run->admitted);
        },
        warnOfFailedWork, pool_);
}

// An empty request, or one made while either kind of job runs, is ignored without a message.
// Otherwise the started entry comes first, as in `compress`, and the paths then pass one by one
// through undoNext to endUndoJob.
void JobsModel::undoCompression(const std::vector<std::string>& paths, ActionArea area) {
    if (paths.empty() || compressionJob_.working) {
        return;
    }
    const auto requested = ArchiveJobText::distinct(paths);
    try {
        audit_->recordOrThrow({.actor = AuditActor::user,
                               .action = "decompress",
                               .target = ArchiveJobText::jobTarget(requested),
                               .outcome = AuditOutcome::started,
                               .detail = Format::counted(requested.size(), "file", "files")});
    } catch (const std::exception&) {
        mutateCompressionJob([area](CompressState& job) {
            job.message = CompressionJobText::undoAuditUnwritable;
            job.outcome = OutcomeKind::notDone;
            job.askedIn = area;
        });
        return;
    }
    auto run = std::make_shared<UndoRun>();
    run->requested = requested;
    run->log = compressionLogPath();
    // `undoing` is set together with `working`; it keeps stopCompressing and late compression
    // reports away from this job.
    mutateCompressionJob([&](CompressState& job) {
        job.working = true;
        job.undoing = true;
        job.askedIn = area;
        job.busy.insert(requested.begin(), requested.end());
        job.done = 0;
        job.total = static_cast<int>(requested.size());
        job.savedSoFar = 0;
    });
    undoNext(std::move(run), 0);
}

// Works like compressNext but looks at no stop flag, so the chain goes on through the whole list.
void JobsModel::undoNext(std::shared_ptr<UndoRun> run, std::size_t position) {
    if (position == run->requested.size()) {
        endUndoJob(std::move(run));
        return;
    }
    const auto path = run->requested[position];
    mutateCompressionJob([&](CompressState& job) { job.current = PathUtil::lastComponent(path); });
    // The open files are listed anew for each path, so a file opened since the previous path was
    // handled is noticed.
    runThenApply(
        this,
        [path] {
            // A file another process holds open is left as it is: rewriting it under that
            // process would change the file it is working with.
            const auto open = OpenFiles::paths();
            return InPlaceCompression::decompress(
                path, [&open](const std::string& file) { return open.contains(file); });
        },
        [this, run, path, position](CompressionOutcome outcome) {
            using Kind = CompressionOutcome::Kind;
            // A file that is already uncompressed counts as undone, so its record is removed from
            // the log too. The test compares the exact wording, which must stay the same as the
            // text that decompress returns.
            if (outcome.kind == Kind::done ||
                (outcome.kind == Kind::skipped && outcome.text == "it is not compressed")) {
                run->undone.insert(path);
            } else {
                run->failures.push_back(ArchiveJobText::line(path, outcome.text));
            }
            mutateCompressionJob([&](CompressState& job) {
                job.busy.erase(path);
                // Failed paths are counted as well, so the progress reaches `total` even when some
                // were left compressed.
                job.done += 1;
            });
            undoNext(run, position + 1);
        },
        warnOfFailedWork, pool_);
}

// Only the undone paths are removed from the log; a path that failed keeps its record. The result
// is shown after the log has been updated.
void JobsModel::endUndoJob(std::shared_ptr<UndoRun> run) {
    runThenApply(
        this, [log = run->log, undone = run->undone] { CompressionLog(log).remove(undone); },
        [this, run] {
            mutateCompressionJob([&](CompressState& job) {
                job.message =
                    CompressionJobText::undoMessage(run->undone.size(), run->failures.size());
                job.details = run->failures;
                job.outcome = outcomeOfItems(run->undone.size(), run->failures.size());
            });
            // A single failure makes the whole entry a failed one, and the detail tells how far
            // the job got, for example "3 of 5 uncompressed".
            audit_->record(
                {.actor = AuditActor::user,
                 .action = "decompress",
                 .target = ArchiveJobText::jobTarget(run->requested),
                 .outcome = run->failures.empty() ? AuditOutcome::succeeded : AuditOutcome::failed,
                 .detail = std::to_string(run->undone.size()) + " of " +
                           std::to_string(run->requested.size()) + " uncompressed"});
            // Both flags are cleared in one change, so no observer sees a running job that has
            // turned from an undo into a compression.
            mutateCompressionJob([](CompressState& job) {
                job.current.reset();
                job.undoing = false;
                job.working = false;
            });
            Q_EMIT filesRewritten();
        },
        warnOfFailedWork, pool_);
}

// stat follows symbolic links, so the volume judged is the one that holds the target.
std::optional<std::string> JobsModel::compressionVolumeRefusal(const std::string& path) const {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // A path that is gone is refused later, by the job, with its own reason.
        return std::nullopt;
    }
    const auto device = static_cast<std::uint64_t>(status.st_dev);
    auto known = volumeTypes_.find(device);
    // The type is looked up once per device and then kept. For 500 paths on one volume there are
    // 500 stat calls but a single call of fsType.
    if (known == volumeTypes_.end()) {
        known = volumeTypes_.emplace(device, InPlaceCompression::fsType(path)).first;
    }
    return InPlaceCompression::volumeRefusal(known->second);
}

// The cheap test on text and category comes first; stillDeclined needs an lstat when the path is
// on the list. Before the list has been read, no path counts as declined.
bool JobsModel::offersCompression(const std::string& path, DataCategory category) const {
    if (!CompressionAdvice::offers(path, category, home_)) {
        return false;
    }
    const auto& declined = compressionJob_.declined;
    return !declined || !CompressionAdvice::stillDeclined(path, *declined);
}

void JobsModel::loadCompressionDeclines() {
    runThenApply(
        this, [path = compressionDeclinesPath()] { return readDeclines(path); },
        [this](DeclinedFiles declined) { storeDeclines(std::move(declined)); }, warnOfFailedWork,
        pool_);
}

// Replaces the pointer and leaves the old map unchanged, so code still holding the previous list
// can go on reading it.
void JobsModel::storeDeclines(DeclinedFiles declined) {
    mutateCompressionJob([&declined](CompressState& job) { job.declined = std::move(declined); });
}

} // namespace orvane
