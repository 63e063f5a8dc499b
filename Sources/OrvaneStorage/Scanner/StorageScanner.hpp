#pragma once

#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Model/ReconcileResult.hpp"
#include "OrvaneStorage/Model/ScanKind.hpp"
#include "OrvaneStorage/Model/ScanProgress.hpp"
#include "OrvaneStorage/Model/ScanRequest.hpp"
#include "OrvaneStorage/Model/ScanSummary.hpp"
#include "OrvaneStorage/Scanner/PrivateSizeMode.hpp"
#include "OrvaneStorage/Scanner/ProgressStream.hpp"
#include "OrvaneStorage/Scanner/ScanBackend.hpp"
#include "OrvaneStorage/Scanner/ScanClocks.hpp"
#include "OrvaneStorage/Scanner/ScanTask.hpp"
#include "Platform/SystemCalls.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class LinkSightings;

// The one file-system walk of the system: walks roots without following symbolic links
// into the storage index, one commit per root. Built once per index and kept; holds no
// state between calls, so any thread may call it, and the index's scan gate makes
// concurrent walks run one after another.
class StorageScanner {
public:
    using CancelPredicate = std::function<bool()>;
    // Called on the walking thread, which waits for it; must not start a walk.
    using ProgressCallback = std::function<void(ScanProgress)>;

    // A scan on its own thread: its progress as a stream of the newest value, and the
    // task whose result is the summary. Dropping the stream does not stop the scan;
    // cancelling (or dropping) the task does.
    struct Stream {
        std::shared_ptr<ProgressStream> progress;
        ScanTask result;
    };

    // `calls` and `clocks` replace the kernel and the time in tests.
    StorageScanner(std::shared_ptr<StorageIndex> index, ScanBackend backend,
                   platform::SystemCalls calls = platform::SystemCalls::real(),
                   ScanClocks clocks = {});

    const std::shared_ptr<StorageIndex>& index() const { return index_; }
    ScanBackend backend() const { return backend_; }
    // Private sizes are looked into only where blocks may be shared.
    PrivateSizeMode privateMode() const { return PrivateSizeMode::whenShared; }

    // Walks the request's roots on the calling thread, holding the scan gate throughout,
    // and replaces each root's subtree in the index with one commit. `isCancelled` is
    // polled between the directories the walk takes (a subtree read ahead whole is one); a
    // cancelled walk returns normally with `cancelled` set, leaving the roots committed
    // before and `staging` empty. Throws the index's
    // database errors unchanged, with the same guarantees. Must not be called while
    // holding the scan gate or from a progress callback.
    ScanSummary scanSync(const ScanRequest& request, const CancelPredicate& isCancelled = {},
                         const ProgressCallback& progress = {}) const;

    // scanSync on the calling worker, cancelled through `stop`.
    ScanSummary scan(const ScanRequest& request, std::stop_token stop,
                     const ProgressCallback& progress = {}) const;
    // The kind's fixed roots under `home`, less those equal to or inside an excluded
    // path; the excluded paths are passed on for the walk, which does not cross mount
    // points and goes at most 256 levels deep.
    ScanSummary scan(ScanKind kind, std::string_view home, std::int64_t minIndexedFileSize,
                     const std::vector<std::string>& excluded, std::stop_token stop,
                     const ProgressCallback& progress = {}) const;

    // Starts `scan` on a thread of its own and returns at once.
    Stream scanStream(const ScanRequest& request) const;

    // Rescans (StorageScannerRescans.cpp). Each runs on the calling thread and takes the scan gate
    // only around its own writes, so it must not be called while holding the gate.

    // Walks again the folders indexed as unreadable (at most 5,000, outer ones only) that
    // can be listed now; returns how many. Throws the walks' database errors.
    std::int64_t retryUnreadable(std::int64_t minIndexedFileSize,
                                 const CancelPredicate& isCancelled = {}) const;
    // Brings one indexed folder up to date from its own listing and walks only its new or
    // replaced subfolders. Throws StorageError::notIndexed without a folder row, and
    // StorageError::cannotOpen, changing nothing, when the folder is there but cannot be
    // opened or listed; a folder that is gone leaves the index with its subtree. Returns how
    // many new or replaced subfolders could not be opened: each has a `denied` row, and the
    // folder and those above it are `incomplete`. Paths of any length work, since every
    // open goes through descriptors. A mount point's row is rescanned through its parent.
    // A file with several links counts once across the index, and the rows of its other
    // indexed names show its links as they are now; where its other names are not recorded
    // (it had one name when they were indexed), the recorded roots on its volume are walked
    // again.
    std::int64_t rescanDirectory(std::string_view path, std::int64_t minIndexedFileSize) const;
    // Works through the dirty marks: folder by folder, or by one walk of the affected roots
    // when there are more than `fullRescanThreshold` marks. Marks not handled stay.
    ReconcileResult reconcile(std::int64_t minIndexedFileSize, std::int64_t fullRescanThreshold,
                              const CancelPredicate& isCancelled = {}) const;

private:
    // scanSync, noting in `sightings` (when given) the names of files with several links met,
    // and in `committedRoots` (when given) the roots it committed.
    ScanSummary walk(const ScanRequest& request, const CancelPredicate& isCancelled,
                     const ProgressCallback& progress, LinkSightings* sightings,
                     std::vector<std::string>* committedRoots = nullptr) const;
    struct LinkWork;
    // rescanDirectory, leaving in `work` what its commit could not include.
    std::int64_t rescanFolder(std::string_view path, std::int64_t minIndexedFileSize,
                              LinkWork& work) const;
    // Under the gate, one transaction: `change` (which notes in its argument the files with
    // several links it met or took out), then settleLinks of what it noted.
    void inLinkTransaction(std::int64_t minIndexedFileSize, LinkWork& work,
                           const std::function<void(LinkSightings&)>& change) const;
    // Where files met or taken out have names elsewhere, their folders are listed again and
    // their rows show their links now; what needs more than that goes into `work`.
    void settleLinks(const LinkSightings& sightings, std::int64_t minIndexedFileSize,
                     LinkWork& work) const;
    // Marks the recorded roots on `device` for a walk until a new subfolder's walk is settled;
    // the roots it marked.
    std::vector<std::string> markRootsOf(std::int64_t device, LinkWork& work) const;
    // One listing of an indexed folder applied inside the caller's transaction; false when the
    // folder needs a rescan of its own.
    bool relistInPlace(const std::string& path, std::int64_t minIndexedFileSize,
                       LinkSightings& met) const;
    // After the commit: the folders and roots left in `work`.
    void finishLinkWork(LinkWork& work, std::int64_t minIndexedFileSize,
                        const CancelPredicate& isCancelled) const;
    // The folders holding a recorded name of a file met whose row or recorded bytes no longer
    // match the file (it grew or shrank through another name), by path.
    std::set<std::string> foldersOfStaleNames(const LinkSightings& sightings) const;

    std::shared_ptr<StorageIndex> index_;
    ScanBackend backend_;
    // One table for every reader, helper and open of this scanner.
    std::shared_ptr<const platform::SystemCalls> calls_;
    ScanClocks clocks_;
};

} // namespace orvane
