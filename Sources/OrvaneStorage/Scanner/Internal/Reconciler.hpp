#pragma once

#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "OrvaneStorage/Index/DirtyMark.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/ReconcileResult.hpp"
#include "OrvaneStorage/Model/ScanSummary.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One pass over the dirty marks of an index; created per call.
//
// Invariants: a mark leaves the table only once what it asked for is in the index (its
// folder rescanned, its subtree walked or removed, or nothing indexed left to match it);
// a mark whose folder exists but cannot be read, or whose walk was cancelled, stays for
// the next pass. Rows are removed only for folders that are really gone.
class Reconciler {
public:
    // What a walk reports, with the roots it committed (an unchanged root rewrites no row).
    struct Walked {
        ScanSummary summary;
        std::vector<std::string> committedRoots;

        bool committed(const std::string& root) const;
    };

    // The steps of the scanner that reconciling takes.
    struct Scanning {
        // Walks these roots, one commit each, polling the reconciler's cancel predicate.
        std::function<Walked(std::vector<std::string> roots)> walk;
        // Walks one indexed folder, as `walk` does, for a recursive mark on it.
        std::function<Walked(const std::string& folder)> walkSubtree;
        // Takes the rows of a folder that is gone out of the index, as
        // StorageIndex::removeSubtree does.
        std::function<void(const std::string& folder)> removeSubtree;
        // Brings one indexed folder up to date from its listing and returns how many new
        // subfolders could not be opened; throws StorageError.
        std::function<std::int64_t(const std::string& folder)> rescanFolder;
    };

    Reconciler(StorageIndex& index, Scanning scanning, SafeFS fs,
               const std::function<bool()>& isCancelled);

    Reconciler(const Reconciler&) = delete;
    Reconciler& operator=(const Reconciler&) = delete;

    // Throws the first error of the index, a rescan or a walk; marks handled before it are
    // gone, the others stay.
    ReconcileResult run(std::int64_t fullRescanThreshold);

private:
    enum class Step { done, kept, stopped };

    void rescanRoots(const std::vector<DirtyMark>& marks);
    void settleMarks(std::vector<DirtyMark> marks);
    Step settle(const DirtyMark& mark);
    bool isCovered(const DirtyMark& mark) const;
    bool relatesToRoot(const std::string& path) const;
    Step walkSubtree(const IndexedItem& folder);
    Step rescanFolder(const IndexedItem& folder);
    // The row of the path or of its nearest indexed folder above; `own` tells which.
    std::optional<IndexedItem> nearestIndexed(const std::string& path, bool& own) const;
    void deleteMark(const std::string& path) const;
    bool cancelled() const;

    StorageIndex& index_;
    Scanning scanning_;
    SafeFS fs_;
    const std::function<bool()>& isCancelled_;
    ReconcileResult result_;
    std::vector<std::string> roots_;
    std::vector<std::string> recursivePaths_;
};

} // namespace orvane
