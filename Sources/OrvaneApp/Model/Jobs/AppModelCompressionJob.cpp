// The compression job, its undo, and the compression offers and lists of the screens.

#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/Jobs/ArchiveJobText.hpp"
#include "OrvaneApp/Model/Jobs/CompressionAdvice.hpp"
#include "OrvaneApp/Model/Jobs/CompressionJobText.hpp"
#include "OrvaneApp/Model/OutcomeLog.hpp"
#include "OrvaneApp/Model/ProgressMailbox.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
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
AppModel::DeclinedFiles readDeclines(const std::string& path) {
    // The map is shared and const, so passing the result on copies a pointer and not the list.
    return std::make_shared<const std::map<std::string, CompressionDecline>>(
        CompressionDeclines(path).load());
}

// One progress report of a tree compression, with its job and item.
struct TreeProgress {
    // The serial and the position let the receiver in compressNext drop a report that arrives
    // after its job or its item has ended.
    std::uint64_t serial = 0;
    std::size_t position = 0;
    int filesDone = 0;
    int filesTotal = 0;
    std::int64_t saved = 0;
};

// Folds the result of one item into the totals of the job. The item is taken by value, so its
// notes and declines can be moved out.
void addUp(TreeCompressionResult& totals, TreeCompressionResult item) {
    totals.compressed += item.compressed;
    totals.saved += item.saved;
    totals.skipped += item.skipped;
    totals.failed.insert(totals.failed.end(), item.failed.begin(), item.failed.end());
    totals.records.insert(totals.records.end(), item.records.begin(), item.records.end());
    for (auto& note : item.notes) {
        // Only the notes are capped, over the whole job; failures, records and declines are all
        // kept, since the counts and the stored lists are made from them.
        if (totals.notes.size() >= TreeCompressionResult::maxNotes) {
            break;
        }
        totals.notes.push_back(std::move(note));
    }
    // When two items report the same path, the later decline replaces the earlier one.
    for (auto& [path, decline] : item.declined) {
        totals.declined.insert_or_assign(path, std::move(decline));
    }
    // Once one item was stopped the whole job counts as stopped, whatever later results say.
    totals.stopped = totals.stopped || item.stopped;
}

// Appends at most `count` elements. The smaller of the two sizes keeps the end iterator in range:
// with a count of 8 and 3 elements, 3 are appended.
template <typename T>
void appendFirst(std::vector<T>& into, const std::vector<T>& from, std::size_t count) {
    into.insert(into.end(), from.begin(),
                from.begin() + static_cast<std::ptrdiff_t>(std::min(count, from.size())));
}

} // namespace

// What one compression job carries from compress through each compressNext to endCompressionJob.
// The callbacks share it by pointer; the work on the pool gets copies of the fields it needs, so
// the totals are changed only between two pieces of work.
struct AppModel::CompressionRun {
    std::uint64_t serial = 0;
    std::vector<std::string> admitted;
    std::vector<std::string> refusalLines;
    std::shared_ptr<CompressionStop> stop;
    std::string home;
    std::string log;
    std::string declines;
    // Null until the listing of open files has ended; compress sets it before the first
    // compressNext, whose work dereferences it.
    std::shared_ptr<const std::set<std::string>> openFiles;
    TreeCompressionResult totals;
};

// The counterpart of CompressionRun for an undo. Each requested path ends either in `undone` or as
// a line in `failures`.
struct AppModel::UndoRun {
    std::vector<std::string> requested;
    std::string log;
    std::set<std::string> undone;
    std::vector<std::string> failures;
};

std::string AppModel::compressionLogPath() const {
    return (services_.paths.root / "compressed.json").string();
}

std::string AppModel::compressionDeclinesPath() const {
    return (services_.paths.root / "compress-declined.json").string();
}

// Sorts the paths into refused and admitted, records the start in the audit log, marks the job in
// the state and then reads the open files on the pool. The items themselves are compressed one
// after another by compressNext.
void AppModel::compress(const std::vector<std::string>& paths) {
    // A path named twice is compressed once: its second pass would only pass over its files.
    const auto requested = ArchiveJobText::distinct(paths);
    std::vector<std::string> refusalLines;
    std::vector<std::string> admitted;
    for (const auto& path : requested) {
        auto refusal = InPlaceCompression::refusal(path, services_.home);
        // The volume is looked at only when the path itself was not refused, so the first reason
        // found is the one reported.
        if (!refusal) {
            refusal = compressionVolumeRefusal(path);
        }
        // A path that is already busy ends up in neither list: it is passed over without a refusal
        // line.
        if (refusal) {
            refusalLines.push_back(ArchiveJobText::line(path, *refusal));
        } else if (!storage_.compress.busy.contains(path)) {
            admitted.push_back(path);
        }
    }
    // Used for the answers that end the call before a job exists; it shows the message in the
    // compression state and as the newest outcome.
    const auto answer = [this](const std::string& message) {
        mutateStorage([&](StorageState& state) { state.compress.message = message; });
        outcomes_->tellNewest(message);
    };
    // This comes before the test for a running job, so a refusal is explained even while another
    // job works. If no path was refused either, because all were busy or none was given, the
    // general message is used.
    if (admitted.empty()) {
        answer(refusalLines.empty() ? CompressionJobText::nothingToCompress : refusalLines.front());
        return;
    }
    // An undo sets the same flag, so compressing and undoing never overlap.
    if (storage_.compress.working) {
        answer(CompressionJobText::hasToWait);
        return;
    }
    // The start must be in the audit log before a file is touched. Nothing in the state has been
    // marked yet, so giving up here leaves nothing to take back.
    try {
        services_.audit->recordOrThrow(
            {.actor = AuditActor::user,
             .action = "compress",
             .target = ArchiveJobText::jobTarget(admitted),
             .outcome = AuditOutcome::started,
             .detail = std::to_string(admitted.size()) + " item(s), btrfs compression in place"});
    } catch (const std::exception&) {
        answer(CompressionJobText::auditUnwritable);
        return;
    }
    auto run = std::make_shared<CompressionRun>();
    // Each job gets a new serial, which makes progress reports of an earlier job recognisable.
    run->serial = ++compressionJobSerial_;
    run->admitted = admitted;
    run->refusalLines = std::move(refusalLines);
    run->stop = std::make_shared<CompressionStop>();
    run->home = services_.home;
    run->log = compressionLogPath();
    run->declines = compressionDeclinesPath();
    // Marked before the first work is started, so that a second call made while the open files are
    // being read already finds the job working. Everything counted for the previous job goes back
    // to zero here.
    mutateStorage([&](StorageState& state) {
        auto& job = state.compress;
        job.working = true;
        job.busy.insert(admitted.begin(), admitted.end());
        job.done = 0;
        job.total = static_cast<int>(admitted.size());
        job.savedSoFar = 0;
        job.filesDone = 0;
        job.filesTotal = 0;
        job.stopping = false;
        job.message.reset();
        job.stop = run->stop;
    });
    // One listing of the open files serves the whole job. Both callbacks set the pointer and go on
    // to the first item, so a listing that fails does not leave the job waiting.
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
        storagePool_);
}

// Only asks for the stop. The running compressTree holds the same stop object, and compressNext
// reads it before it starts another item. Without a stop object, or during an undo, the call does
// nothing.
void AppModel::stopCompressing() {
    if (!storage_.compress.stop || storage_.compress.undoing) {
        return;
    }
    storage_.compress.stop->request();
    mutateStorage([](StorageState& state) { state.compress.stopping = true; });
}

// Handles the item at `position` and calls itself with the next position from the callback, so one
// tree is compressed at a time. Reaching the end of the admitted paths hands over to
// endCompressionJob.
void AppModel::compressNext(std::shared_ptr<CompressionRun> run, std::size_t position) {
    // After a stop the remaining items are released without being started. With five items and a
    // stop during position 1, the callback enters with position 2, the loop frees 2, 3 and 4, and
    // the job ends at position 5.
    while (position < run->admitted.size() && run->stop->isRequested()) {
        // Set only when an item was really left out. A stop that comes during the last item shows
        // in the totals only if that item's own result says it was stopped.
        run->totals.stopped = true;
        mutateStorage(
            [&](StorageState& state) { state.compress.busy.erase(run->admitted[position]); });
        ++position;
    }
    if (position == run->admitted.size()) {
        endCompressionJob(std::move(run));
        return;
    }
    const auto path = run->admitted[position];
    mutateStorage([&](StorageState& state) {
        state.compress.current = PathUtil::lastComponent(path);
        // The number of finished items is also the position of the current one, which the progress
        // callback below compares with the position in a report.
        state.compress.done = static_cast<int>(position);
        state.compress.filesDone = 0;
        state.compress.filesTotal = 0;
    });
    // A report counts what its own item has saved, so the sum of the earlier items is added to it:
    // 300 bytes before and 50 reported show as 350.
    const auto savedBefore = run->totals.saved;
    const ProgressMailbox<TreeProgress> mailbox(
        this, [this, savedBefore](const TreeProgress& report) {
            const auto& job = storage_.compress;
            // A report may arrive late. It is dropped if it belongs to another job, if no
            // compression is working, or if the item has changed: once position 1 has begun,
            // `done` is 1 and a report for position 0 no longer matches.
            if (report.serial != compressionJobSerial_ || !job.working || job.undoing ||
                job.done != static_cast<int>(report.position)) {
                return;
            }
            mutateStorage([&](StorageState& state) {
                state.compress.savedSoFar = savedBefore + report.saved;
                state.compress.filesDone = report.filesDone;
                state.compress.filesTotal = report.filesTotal;
            });
        });
    // The work captures values and shared pointers but not the run, so it cannot touch the totals
    // while the callbacks own them.
    runThenApply(
        this,
        [path, home = run->home, now = clock_.now(), openFiles = run->openFiles, stop = run->stop,
         log = run->log, mailbox, serial = run->serial, position] {
            const CompressionLog journal(log);
            return InPlaceCompression::compressTree(
                path, home, now, *openFiles, stop,
                [&journal](const std::vector<CompressionRecord>& records) {
                    // Records go to the log while the tree is still being worked on, instead of
                    // waiting for the end of the job.
                    journal.append(records);
                },
                0.25,
                [&](int done, int total, std::int64_t saved) {
                    mailbox.put({serial, position, done, total, saved});
                });
        },
        [this, run, path, position](TreeCompressionResult result) {
            // Has to be worked out before the result is moved into the totals. An item counts as
            // compressed only if at least one file was compressed, none failed and it was not
            // stopped; a folder whose files were all skipped is therefore not marked.
            const bool complete =
                result.compressed >= 1 && result.failed.empty() && !result.stopped;
            addUp(run->totals, std::move(result));
            mutateStorage([&](StorageState& state) {
                if (complete) {
                    state.compress.compressedPaths.insert(path);
                }
                state.compress.busy.erase(path);
                // Replaces the last progress figure with the exact total, since the final report
                // of the item may have been dropped.
                state.compress.savedSoFar = run->totals.saved;
            });
            compressNext(run, position + 1);
        },
        warnOfFailedWork, storagePool_);
}

// Stores the records and declines on the pool, then tells the result, writes the audit entry and
// frees the job. `working` stays set through all of this, so no other job can start while the logs
// are being written.
void AppModel::endCompressionJob(std::shared_ptr<CompressionRun> run) {
    // With the stop object gone, a late stopCompressing has no effect.
    mutateStorage([](StorageState& state) {
        state.compress.stop.reset();
        state.compress.stopping = false;
    });
    runThenApply(
        this,
        [log = run->log, declines = run->declines, records = run->totals.records,
         declined = run->totals.declined] {
            // The declines are read back after the new ones were added, so the state takes over
            // the list as it is stored and not just this job's part.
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
            // Refusals come first and are all listed, followed by at most eight failures and eight
            // notes. Two refusals, twelve failures and three notes give 2 + 8 + 3 = 13 lines.
            std::vector<std::string> details = run->refusalLines;
            appendFirst(details, totals.failed, 8);
            appendFirst(details, totals.notes, 8);
            // The full number of failures is counted here although the details show only the first
            // ones. A negative saving is written as zero.
            std::string detail = std::to_string(totals.compressed) + " compressed, " +
                                 Format::bytes(std::max<std::int64_t>(totals.saved, 0)) +
                                 " freed, " + std::to_string(totals.skipped) + " skipped, " +
                                 std::to_string(totals.failed.size()) + " failed";
            if (totals.stopped) {
                detail += ", stopped by the user";
            }
            mutateStorage([&](StorageState& state) {
                state.compress.message = message;
                state.compress.details = std::move(details);
            });
            outcomes_->tellNewest(message);
            // A single failed file makes the job count as failed. A stopped job without failures
            // counts as succeeded, and only the detail tells of the stop.
            services_.audit->record(
                {.actor = AuditActor::user,
                 .action = "compress",
                 .target = ArchiveJobText::jobTarget(run->admitted),
                 .outcome = totals.failed.empty() ? AuditOutcome::succeeded : AuditOutcome::failed,
                 .detail = detail});
            // Cleared after the message and the audit entry. The busy paths need no clearing here,
            // as compressNext has released each of them.
            mutateStorage([](StorageState& state) {
                state.compress.current.reset();
                state.compress.working = false;
            });
            rescanParents(run->admitted, [this] { refreshStorage(true); });
        },
        warnOfFailedWork, storagePool_);
}

// Shares the `working` flag with compress, but returns without a message when a job is running or
// no path is given.
void AppModel::undoCompression(const std::vector<std::string>& paths) {
    if (paths.empty() || storage_.compress.working) {
        return;
    }
    const auto requested = ArchiveJobText::distinct(paths);
    // As in compress, the undo does not begin unless its start could be recorded, and the state is
    // marked only afterwards.
    try {
        services_.audit->recordOrThrow({.actor = AuditActor::user,
                                        .action = "decompress",
                                        .target = ArchiveJobText::jobTarget(requested),
                                        .outcome = AuditOutcome::started,
                                        .detail = std::to_string(requested.size()) + " file(s)"});
    } catch (const std::exception&) {
        mutateStorage([](StorageState& state) {
            state.compress.message = CompressionJobText::undoAuditUnwritable;
        });
        return;
    }
    auto run = std::make_shared<UndoRun>();
    run->requested = requested;
    run->log = compressionLogPath();
    // `undoing` keeps stopCompressing and late compression reports away from this job, which uses
    // the same state.
    mutateStorage([&](StorageState& state) {
        auto& job = state.compress;
        job.working = true;
        job.undoing = true;
        job.busy.insert(requested.begin(), requested.end());
        job.done = 0;
        job.total = static_cast<int>(requested.size());
        job.savedSoFar = 0;
    });
    undoNext(std::move(run), 0);
}

// Uncompresses one file per round and goes on from the callback, like compressNext, but without
// looking for a stop.
void AppModel::undoNext(std::shared_ptr<UndoRun> run, std::size_t position) {
    if (position == run->requested.size()) {
        endUndoJob(std::move(run));
        return;
    }
    const auto path = run->requested[position];
    mutateStorage(
        [&](StorageState& state) { state.compress.current = PathUtil::lastComponent(path); });
    runThenApply(
        this,
        [path] {
            // A file another process holds open is left as it is: rewriting it under that
            // process would change the file it is working with.
            const auto open = OpenFiles::paths();
            // The open files are read anew for each file, so one that was opened after the undo
            // began is noticed too.
            return InPlaceCompression::decompress(
                path, [&open](const std::string& file) { return open.contains(file); });
        },
        [this, run, path, position](CompressionOutcome outcome) {
            using Kind = CompressionOutcome::Kind;
            // A file that is already uncompressed has reached the goal and counts as undone, which
            // also takes it out of the log. The text is compared exactly, so its wording here and
            // in the outcome of decompress must stay the same.
            if (outcome.kind == Kind::done ||
                (outcome.kind == Kind::skipped && outcome.text == "it is not compressed")) {
                run->undone.insert(path);
            } else {
                run->failures.push_back(ArchiveJobText::line(path, outcome.text));
            }
            // Failures advance the count as well, so it reaches the total in either case.
            mutateStorage([&](StorageState& state) {
                state.compress.busy.erase(path);
                state.compress.done += 1;
            });
            undoNext(run, position + 1);
        },
        warnOfFailedWork, storagePool_);
}

// Takes only the undone files out of the log; those that failed keep their entries. The result is
// told after the log has been changed.
void AppModel::endUndoJob(std::shared_ptr<UndoRun> run) {
    runThenApply(
        this, [log = run->log, undone = run->undone] { CompressionLog(log).remove(undone); },
        [this, run] {
            mutateStorage([&](StorageState& state) {
                state.compress.message =
                    CompressionJobText::undoMessage(run->undone.size(), run->failures.size());
                state.compress.details = run->failures;
            });
            // With three of four files undone the detail reads "3 of 4 uncompressed" and the
            // outcome is failed.
            services_.audit->record(
                {.actor = AuditActor::user,
                 .action = "decompress",
                 .target = ArchiveJobText::jobTarget(run->requested),
                 .outcome = run->failures.empty() ? AuditOutcome::succeeded : AuditOutcome::failed,
                 .detail = std::to_string(run->undone.size()) + " of " +
                           std::to_string(run->requested.size()) + " uncompressed"});
            // Released last, so that a new job cannot begin before this one has been told and
            // recorded.
            mutateStorage([](StorageState& state) {
                state.compress.current.reset();
                state.compress.undoing = false;
                state.compress.working = false;
            });
            refreshStorage(false);
        },
        warnOfFailedWork, storagePool_);
}

// Gives the reason the volume of `path` cannot be used, or nothing. The file system type is
// remembered by device number, so several paths on one volume ask for it once.
std::optional<std::string> AppModel::compressionVolumeRefusal(const std::string& path) const {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // A path that is gone is refused later, by the job, with its own reason.
        return std::nullopt;
    }
    const auto device = static_cast<std::uint64_t>(status.st_dev);
    auto known = volumeTypes_.find(device);
    if (known == volumeTypes_.end()) {
        known = volumeTypes_.emplace(device, InPlaceCompression::fsType(path)).first;
    }
    return InPlaceCompression::volumeRefusal(known->second);
}

// The general advice is asked first and the stored declines second. While no list of declines has
// been loaded, the advice alone decides.
bool AppModel::offersCompression(const std::string& path, DataCategory category) const {
    if (!CompressionAdvice::offers(path, category, services_.home)) {
        return false;
    }
    const auto& declined = storage_.compress.declined;
    return !declined || !CompressionAdvice::stillDeclined(path, *declined);
}

void AppModel::loadCompressionDeclines() {
    runThenApply(
        this, [path = compressionDeclinesPath()] { return readDeclines(path); },
        [this](DeclinedFiles declined) { storeDeclines(std::move(declined)); }, warnOfFailedWork,
        storagePool_);
}

// Replaces the pointer and not the map behind it, so whoever still holds the former list can go on
// reading it.
void AppModel::storeDeclines(DeclinedFiles declined) {
    mutateStorage(
        [&declined](StorageState& state) { state.compress.declined = std::move(declined); });
}

// Without a service, `done` is called before this method returns; otherwise it is called later.
// Failed work also gives an empty list, so the caller cannot tell it from a category without
// items.
void AppModel::categoryItems(DataCategory category,
                             std::function<void(std::vector<CleanupProposal>)> done) {
    if (!storage_.service) {
        done({});
        return;
    }
    // The work captures this pointer, which keeps the graph alive for the raw pointer passed on,
    // even if the state gets another graph meanwhile.
    std::shared_ptr<const OwnershipGraph> graph = storage_.graph;
    runThenApply(
        this,
        [service = storage_.service, graph, category, excluded = privacyProtectedPaths()] {
            return service->categoryItems(category, graph.get(), excluded);
        },
        [done](std::vector<CleanupProposal> items) { done(std::move(items)); },
        [done](const std::string&) { done({}); }, storagePool_);
}

// Answers in the same way as categoryItems, with at most `folderChildLimit` asked of the service.
void AppModel::folderChildren(const std::string& folder,
                              std::function<void(std::vector<ItemSummary>)> done) {
    if (!storage_.service) {
        done({});
        return;
    }
    runThenApply(
        this,
        [service = storage_.service, folder] {
            return service->children(folder, folderChildLimit);
        },
        [done](std::vector<ItemSummary> items) { done(std::move(items)); },
        [done](const std::string&) { done({}); }, storagePool_);
}

} // namespace orvane
