/*
 * Prepares scans and runs them through ScanWalk against the storage index. The scan overload for a
 * kind turns it into a request, the one for a request turns the stop token into a predicate for
 * scanSync(), and that calls walk(), which builds the ScanWalk. scanStream() runs the same path on
 * a ScanTask thread and sends progress through a shared stream.
 */
#include "OrvaneStorage/Scanner/StorageScanner.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Scanner/Internal/ScanWalk.hpp"
#include "OrvaneStorage/Scanner/ScanLocations.hpp"
#include "Platform/HeapRelease.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace orvane {

StorageScanner::StorageScanner(std::shared_ptr<StorageIndex> index, ScanBackend backend,
                               platform::SystemCalls calls, ScanClocks clocks)
    : index_(std::move(index)), backend_(backend),
      calls_(std::make_shared<const platform::SystemCalls>(std::move(calls))),
      clocks_(std::move(clocks)) {
    // Checked once here, because walk() dereferences the index without a test.
    if (index_ == nullptr) {
        throw std::invalid_argument("The storage scanner needs a storage index.");
    }
}

ScanSummary StorageScanner::scanSync(const ScanRequest& request, const CancelPredicate& isCancelled,
                                     const ProgressCallback& progress) const {
    return walk(request, isCancelled, progress, nullptr);
}

ScanSummary StorageScanner::walk(const ScanRequest& request, const CancelPredicate& isCancelled,
                                 const ProgressCallback& progress, LinkSightings* sightings,
                                 std::vector<std::string>* committedRoots) const {
    const ScanWalk::Settings settings{backend_,
                                      privateMode(),
                                      calls_,
                                      clocks_,
                                      ScanWalk::defaultReadAheadThreads(),
                                      ScanWalk::defaultDiskReadAheadThreads()};
    // The inner scope destroys the walk before the heap is released. Both note calls come before
    // run(), and either may receive null, as from scanSync().
    ScanSummary summary = [&] {
        ScanWalk walk(*index_, request, settings, isCancelled, progress);
        walk.noteSightingsIn(sightings);
        walk.noteCommittedRootsIn(committedRoots);
        return walk.run();
    }();
    // The walk's threads have ended; what they freed would otherwise stay with the process.
    platform::releaseFreeHeap();
    return summary;
}

ScanSummary StorageScanner::scan(const ScanRequest& request, std::stop_token stop,
                                 const ProgressCallback& progress) const {
    // The stop state is already safe to read while another thread requests the stop.
    const CancelPredicate isCancelled = [&stop] { return stop.stop_requested(); };
    return scanSync(request, isCancelled, progress);
}

ScanSummary StorageScanner::scan(ScanKind kind, std::string_view home,
                                 std::int64_t minIndexedFileSize,
                                 const std::vector<std::string>& excluded, std::stop_token stop,
                                 const ProgressCallback& progress) const {
    ScanRequest request{
        .kind = kind, .roots = {}, .minIndexedFileSize = minIndexedFileSize, .excluded = excluded};
    for (std::string& root : ScanLocations::roots(kind, home)) {
        // With /home/u/Downloads excluded, that root is dropped here; with only
        // /home/u/Downloads/a excluded the root stays, and the walk gets the exclusion through the
        // request.
        const bool isExcluded =
            std::any_of(excluded.begin(), excluded.end(), [&](const std::string& folder) {
                return PathUtil::isSameOrInside(root, folder);
            });
        if (!isExcluded) {
            request.roots.push_back(std::move(root));
        }
    }
    return scan(request, std::move(stop), progress);
}

StorageScanner::Stream StorageScanner::scanStream(const ScanRequest& request) const {
    // Owned by both the thread and the returned stream, so it lasts until the later of them lets
    // go.
    auto progress = std::make_shared<ProgressStream>();
    // The thread works on copies, so neither the scanner nor the request need outlive it.
    ScanTask task([scanner = *this, request, progress](std::stop_token stop) {
        // Finishes the stream whether the scan returns or throws; otherwise a consumer in next()
        // would wait forever after the last value. It runs as the work ends, before the task
        // stores the result, so the stream is finished by the time get() returns.
        struct Finisher {
            ProgressStream& stream;
            ~Finisher() { stream.finish(); }
        } finisher{*progress};
        return scanner.scan(request, std::move(stop),
                            [&](ScanProgress value) { progress->yield(std::move(value)); });
    });
    return Stream{std::move(progress), std::move(task)};
}

} // namespace orvane
