/*
 * Drives one archive window through its stages: the table of contents is read on a worker, checked
 * and turned into a tree, and extraction then runs as a prepare step followed by `finish`. Work
 * lambdas use captured copies and leave the members to the callbacks that `runThenApply` calls
 * with their result. `extract` produces a `Prepared`; without conflicts its callback goes straight
 * on to `finish`, otherwise the `Conflicts` stage keeps it until `finish` or `cancelConflicts` is
 * called with one. `finish` writes an audit entry before it places anything and ends in
 * `Finished`.
 */
#include "OrvaneApp/Model/Jobs/ArchiveDocument.hpp"

#include "OrvaneApp/Model/Jobs/ArchiveEntryPath.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/ProgressMailbox.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneStorage/Archive/ArchiveError.hpp"
#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"
#include "OrvaneStorage/Archive/QuarantineDisplacer.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "Platform/HeapRelease.hpp"
#include "Platform/SystemFiles.hpp"

#include <QThreadPool>
#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <utility>

namespace orvane {

namespace {

// A load succeeded exactly when `manifest` is set; otherwise `failure` holds the sentence to show.
struct Loaded {
    std::optional<ZrkArchive::Manifest> manifest;
    std::vector<ArchiveNode> roots;
    std::int64_t bytes = 0;
    std::string failure;
};

// One unsafe entry rejects the whole archive, so no part of such a manifest reaches the window.
bool listsOnlySafePaths(const ZrkArchive::Manifest& manifest) {
    return std::all_of(manifest.entries.begin(), manifest.entries.end(),
                       [&](const ZrkArchive::Manifest::Entry& entry) {
                           return ArchiveEntryPath::isSafe(entry.p, manifest.root);
                       });
}

Loaded loadArchive(const std::string& path) {
    Loaded loaded;
    try {
        auto manifest = ZrkArchive::readManifest(path);
        // What the table of contents names is checked before any of it is shown or used.
        if (!listsOnlySafePaths(manifest)) {
            loaded.failure = ArchiveDocument::unsafeArchive;
            return loaded;
        }
        // The tree is built first because the next line moves the manifest's contents away.
        // Setting `loaded.manifest` last also means that an exception from reading or building
        // leaves it empty, which `load` takes as failure.
        loaded.roots = ArchiveNode::tree(manifest);
        loaded.manifest = std::move(manifest);
    } catch (const std::exception& error) {
        loaded.failure = error.what();
        return loaded;
    }
    struct stat status {};
    // A failed stat does not fail the load; the archive still opens, with a size of 0.
    if (::stat(path.c_str(), &status) == 0) {
        loaded.bytes = static_cast<std::int64_t>(status.st_size);
    }
    return loaded;
}

// Without `prepared` the run ended early: `stopped` tells a user's stop from a real failure.
// `putBack` can be filled in either case, because the folder is tidied before the extraction
// begins.
struct PrepareOutcome {
    std::optional<ZrkArchive::Prepared> prepared;
    bool stopped = false;
    std::string failure;
    // What runs that ended without finishing had left hidden in the folder, put back (or
    // named) first, one sentence after another.
    std::string putBack;
};

struct FinishOutcome {
    ZrkArchive::FinishResult result;
    std::string reveal;
};

} // namespace

ArchiveDocument::ArchiveDocument(std::string archivePath, AppModel* model, QObject* parent)
    : QObject(parent), path_(std::move(archivePath)), model_(model) {
    stage_ = ArchiveStage::Loading{};
    load();
}

void ArchiveDocument::load() {
    setStage(ArchiveStage::Loading{});
    runThenApply(
        this, [path = path_] { return loadArchive(path); },
        [this](Loaded loaded) {
            if (!loaded.manifest) {
                setStage(ArchiveStage::Failed{loaded.failure});
                return;
            }
            // Manifest, tree and size are set before the stage, so that whoever reacts to `Ready`
            // already finds them in place.
            setManifest(loaded.manifest);
            setRoots(loaded.roots);
            setArchiveBytes(loaded.bytes);
            setStage(ArchiveStage::Ready{});
        });
}

// Compares each selected path with all the others. With "Docs", "Docs/a" and "Docs2" selected,
// "Docs/a" starts with "Docs/" and is dropped, while "Docs2" stays.
std::vector<std::string> ArchiveDocument::selectedPaths() const {
    std::vector<std::string> kept;
    for (const auto& path : selection_) {
        const bool below =
            std::any_of(selection_.begin(), selection_.end(), [&](const auto& other) {
                // The added slash makes this a test for whole components; a bare prefix test would
                // wrongly put "Docs2" below "Docs".
                return other != path && path.starts_with(other + "/");
            });
        if (!below) {
            kept.push_back(path);
        }
    }
    return kept; // the set is sorted already
}

// Works on the reduced selection, so a file selected together with its folder is not counted
// through two paths.
std::int64_t ArchiveDocument::selectedBytes() const {
    const auto paths = selectedPaths();
    if (!manifest_ || paths.empty()) {
        return 0;
    }
    std::int64_t bytes = 0;
    for (const auto& entry : ZrkArchive::entries(*manifest_, paths)) {
        if (entry.t == ZrkArchive::Manifest::Kind::file) {
            bytes += entry.s;
        }
    }
    return bytes;
}

// Runs the first of the two steps: the worker prepares, and the callback decides between reporting
// a failure, asking about conflicts and calling `finish`. Without a model or a loaded manifest it
// returns without a notice.
void ArchiveDocument::extract(const std::optional<std::vector<std::string>>& paths) {
    if (!model_ || !manifest_) {
        return;
    }
    // The manifest was checked when it was loaded, but these paths come from the caller and so
    // pass the same check. One bad path refuses the whole request before the stage changes.
    if (paths && !std::all_of(paths->begin(), paths->end(), [&](const std::string& path) {
            return ArchiveEntryPath::isSafe(path, manifest_->root);
        })) {
        setNotice(std::string(unsafeArchive));
        return;
    }
    setNotice(std::nullopt);
    // Each extraction gets its own stop object, so a request made against an earlier one cannot
    // end this one.
    auto stop = std::make_shared<CompressionStop>();
    setStop(stop);
    setStage(ArchiveStage::Working{ZrkArchive::Phase::extracting, 0, 0});
    const ProgressMailbox<ArchiveStage::Working> mailbox(this, [this](const auto& report) {
        // Reports come from the worker and may arrive late; once the stage has left `Working`, one
        // of them would otherwise overwrite `Ready` or `Conflicts`.
        if (std::holds_alternative<ArchiveStage::Working>(stage_)) {
            setStage(report);
        }
    });
    ZrkArchive::Progress progress = [mailbox](ZrkArchive::Phase phase, std::int64_t done,
                                              std::int64_t total) {
        mailbox.put({phase, done, total});
    };
    // The register is built here, while the lambda is created, so the worker needs no access to
    // `model_`.
    runThenApply(
        this,
        [archive = path_, paths, stop, progress = std::move(progress),
         work = ZrkArchive::ArchiveWorkRegister(model_->paths().root)] {
            PrepareOutcome outcome;
            try {
                for (const auto& sentence :
                     work.prepare(PathUtil::parent(archive).value_or("/")).sentences()) {
                    outcome.putBack += (outcome.putBack.empty() ? "" : " ") + sentence;
                }
                outcome.prepared = ZrkArchive::prepareExtraction(archive, paths, stop, progress);
            } catch (const ZrkArchive::ArchiveError& error) {
                // A stop arrives as an exception like other archive errors, and only its case
                // tells it apart.
                outcome.stopped = error.errorCase() == ZrkArchive::ArchiveError::Case::stopped;
                outcome.failure = error.what();
            } catch (const std::exception& error) {
                outcome.failure = error.what();
            }
            // The decoded blocks were freed into the threads' pools; their pages go back now.
            platform::releaseFreeHeap();
            return outcome;
        },
        [this](PrepareOutcome outcome) {
            // The stop object served the prepare step only; `finish` is not given one.
            setStop(nullptr);
            if (!outcome.prepared) {
                setStage(ArchiveStage::Ready{});
                const std::string failure =
                    outcome.stopped ? "Stopped. Nothing was changed." : outcome.failure;
                // The put-back sentences follow the failure, since those items were moved even
                // though this extraction brought nothing.
                setNotice(outcome.putBack.empty() ? failure : failure + " " + outcome.putBack);
                recordExtraction(AuditOutcome::failed, outcome.failure);
                return;
            }
            if (!outcome.putBack.empty()) {
                setNotice(outcome.putBack);
            }
            // The stage takes over the prepared extraction, and nothing is put in place until the
            // user has chosen a policy.
            if (!outcome.prepared->conflicts.empty()) {
                setStage(ArchiveStage::Conflicts{std::move(*outcome.prepared)});
                return;
            }
            // There are no conflicts at this point, so the policy that replaces nothing is passed
            // on.
            finish(*outcome.prepared, ZrkArchive::ConflictPolicy::keepExisting);
        });
}

// Taken by value: the caller's copy often lives in the stage that this replaces.
void ArchiveDocument::finish(ZrkArchive::Prepared prepared, ZrkArchive::ConflictPolicy policy) {
    if (!model_) {
        return;
    }
    // Putting items in place may displace existing ones and delete the archive: that is on
    // record first, or it does not happen.
    try {
        model_->audit()->recordOrThrow({.actor = AuditActor::user,
                                        .action = "archive-extract",
                                        .target = prepared.archive,
                                        .outcome = AuditOutcome::started,
                                        .detail = std::string(ZrkArchive::rawValue(policy))});
    } catch (const std::exception&) {
        // `cancelConflicts` sets its own notice, so the one about the log has to come after it to
        // remain visible.
        cancelConflicts(prepared);
        setNotice(std::string(auditUnwritable));
        return;
    }
    // Done equals total here, so the progress shows as complete while the items are being put in
    // place.
    setStage(ArchiveStage::Working{ZrkArchive::Phase::extracting, prepared.bytes, prepared.bytes});
    // Replacing moves the item in the way into the quarantine through the executor, so that
    // it can be put back; without the executor nothing is replaced.
    std::shared_ptr<CleanupExecutor> executor = model_->storage().executor;
    // Read once on this thread, so all items displaced by this run carry the same time.
    const Date now = model_->clock().now();
    runThenApply(
        this,
        [prepared, policy, executor, now] {
            ZrkArchive::Displace displace;
            if (executor) {
                // The lambda holds the shared executor next to the displacer made from a reference
                // to it, so the executor lives as long as the displacer is in use.
                displace = [executor, inner = ZrkArchive::quarantineDisplacer(*executor, [now] {
                                          return now;
                                      })](const std::string& path) { return inner(path); };
            }
            FinishOutcome outcome{ZrkArchive::finish(prepared, policy, displace), {}};
            const auto& root = prepared.manifest.root;
            // The first selected path is what the window offers to reveal, or the root when
            // everything was extracted. For destination "/data" and selection "Docs/a.txt" that is
            // "/data/Docs/a.txt"; if nothing exists there, "/data/Docs" is used instead.
            const auto first = prepared.selection && !prepared.selection->empty()
                                   ? prepared.selection->front()
                                   : root;
            outcome.reveal = prepared.destination + "/" + first;
            if (!platform::SystemFiles::entryExists(outcome.reveal)) {
                outcome.reveal = prepared.destination + "/" + root;
            }
            return outcome;
        },
        [this, prepared, policy](FinishOutcome outcome) {
            const auto& result = outcome.result;
            // Any problem makes the entry a failure, even if other items were placed. It completes
            // the started entry written above.
            recordExtraction(
                result.problems.empty() ? AuditOutcome::succeeded : AuditOutcome::failed,
                (prepared.selection ? Format::counted(prepared.selection->size(), "item", "items")
                                    : std::string("everything")) +
                    ", archive deleted: " + (result.archiveDeleted ? "true" : "false"));
            setStage(ArchiveStage::Finished{
                finishedMessage(prepared, policy, result.problems, result.archiveDeleted),
                outcome.reveal, result.archiveDeleted});
            setSelection({});
            if (model_) {
                // The rescan may end after the model is gone, so its callback holds a weak pointer
                // and checks it.
                QPointer<AppModel> model = model_;
                model_->rescanParents({prepared.archive, outcome.reveal}, [model] {
                    if (model) {
                        model->refreshStorage(false);
                    }
                });
            }
        });
}

// Discarding runs on the thread pool, so the window returns to `Ready` without waiting for the
// working folder to be removed.
void ArchiveDocument::cancelConflicts(ZrkArchive::Prepared prepared) {
    QThreadPool::globalInstance()->start(
        [prepared = std::move(prepared)] { ZrkArchive::discard(prepared); });
    setStage(ArchiveStage::Ready{});
    setNotice(std::string("Nothing was changed."));
}

std::string ArchiveDocument::finishedMessage(const ZrkArchive::Prepared& prepared,
                                             ZrkArchive::ConflictPolicy policy,
                                             const std::vector<std::string>& problems,
                                             bool archiveDeleted) {
    const auto& root = prepared.manifest.root;
    std::string message;
    // A selection is tested first because its sentence always says that the archive stays;
    // `archiveDeleted` matters only for a full extraction.
    if (prepared.selection) {
        message = "Extracted ";
        message += prepared.selection->size() == 1
                       ? "\u201c" + PathUtil::lastComponent(prepared.selection->front()) + "\u201d"
                       : std::to_string(prepared.selection->size()) + " items";
        message += " into \u201c" + root + "\u201d next to the archive. The archive stays.";
    } else if (archiveDeleted) {
        message =
            "\u201c" + root + "\u201d is back where the archive was, and the archive was deleted.";
    } else {
        message = "\u201c" + root + "\u201d was extracted next to the archive.";
    }
    // Two conflicts under `keepExisting` add "2 existing files were kept as they were."
    if (const auto count = prepared.conflicts.size(); count > 0) {
        message += " " + std::to_string(count) + " existing file" +
                   (count == 1 ? " was" : "s were") +
                   (policy == ZrkArchive::ConflictPolicy::keepExisting
                        ? " kept as they were."
                        : " replaced with the archived copy.");
    }
    // At most three problems are told, which keeps the sentence short: of five, the last two are
    // left out.
    for (std::size_t index = 0; index < problems.size() && index < 3; ++index) {
        message += " " + problems[index];
    }
    return message;
}

// Uses `record`, not `recordOrThrow`: by now the work is over and there is nothing left to hold
// back.
void ArchiveDocument::recordExtraction(AuditOutcome outcome, const std::string& detail) {
    if (model_) {
        model_->audit()->record({.actor = AuditActor::user,
                                 .action = "archive-extract",
                                 .target = path_,
                                 .outcome = outcome,
                                 .detail = detail});
    }
}

} // namespace orvane
