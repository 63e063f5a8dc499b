#include "OrvaneStorage/Scanner/Internal/Reconciler.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Scanner/Internal/IndexedFolderOpening.hpp"
#include "OrvaneStorage/StorageError.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

namespace {

// A mark relates to a recorded root when one lies at or below the other.
bool relates(const std::string& mark, const std::string& root) {
    return PathUtil::isSameOrInside(mark, root) || PathUtil::isSameOrInside(root, mark);
}

} // namespace

// A root that could not be opened, or whose walk was cancelled, is not among them: it keeps
// the rows (or the absence of rows) it had before.
bool Reconciler::Walked::committed(const std::string& root) const {
    return std::find(committedRoots.begin(), committedRoots.end(), root) != committedRoots.end();
}

Reconciler::Reconciler(StorageIndex& index, Scanning scanning, SafeFS fs,
                       const std::function<bool()>& isCancelled)
    : index_(index), scanning_(std::move(scanning)), fs_(std::move(fs)), isCancelled_(isCancelled) {
}

ReconcileResult Reconciler::run(std::int64_t fullRescanThreshold) {
    std::vector<DirtyMark> marks = index_.dirtyPaths();
    if (marks.empty()) {
        return result_;
    }
    for (const ScanRootRecord& record : index_.roots()) {
        roots_.push_back(record.path);
    }
    if (static_cast<std::int64_t>(marks.size()) > fullRescanThreshold) {
        rescanRoots(marks);
    } else {
        settleMarks(std::move(marks));
    }
    return result_;
}

// Contract: one walk of every recorded root a mark relates to. Each committed root has
// already taken the marks at and below it; afterwards the marks read before the walk go,
// except those at or below a root the walk could not open, which stay for the next pass.
// Marks first made while the walk ran are not touched. A cancelled walk deletes nothing more.
void Reconciler::rescanRoots(const std::vector<DirtyMark>& marks) {
    std::vector<std::string> related;
    for (const std::string& root : roots_) {
        const bool marked = std::any_of(marks.begin(), marks.end(), [&](const DirtyMark& mark) {
            return relates(mark.path, root);
        });
        if (marked) {
            related.push_back(root);
        }
    }
    const Walked walked = scanning_.walk(related);
    const ScanSummary& summary = walked.summary;

    std::vector<std::string> unwalked;
    for (const std::string& root : summary.roots) {
        if (walked.committed(root)) {
            ++result_.subtreesRescanned;
        } else {
            unwalked.push_back(root);
        }
    }
    if (summary.cancelled) {
        return;
    }
    std::vector<std::string> settled;
    for (const DirtyMark& mark : marks) {
        const bool unread =
            std::any_of(unwalked.begin(), unwalked.end(), [&](const std::string& root) {
                return PathUtil::isSameOrInside(mark.path, root);
            });
        if (unread) {
            ++result_.unreadable;
        } else {
            settled.push_back(mark.path);
        }
    }
    index_.deleteDirtyMarks(settled);
}

void Reconciler::settleMarks(std::vector<DirtyMark> marks) {
    for (const DirtyMark& mark : marks) {
        if (mark.recursive) {
            recursivePaths_.push_back(mark.path);
        }
    }
    std::stable_sort(marks.begin(), marks.end(),
                     [](const DirtyMark& a, const DirtyMark& b) { return a.path < b.path; });
    for (const DirtyMark& mark : marks) {
        if (cancelled() || settle(mark) == Step::stopped) {
            return;
        }
    }
}

Reconciler::Step Reconciler::settle(const DirtyMark& mark) {
    if (isCovered(mark)) {
        deleteMark(mark.path);
        return Step::done;
    }
    bool own = false;
    const std::optional<IndexedItem> found =
        relatesToRoot(mark.path) ? nearestIndexed(mark.path, own) : std::nullopt;
    if (!found || !isContainer(found->kind)) {
        deleteMark(mark.path);
        ++result_.dropped;
        return Step::done;
    }
    // A mark on or inside a mount point concerns another volume, never walked from here:
    // only a rescan of the folder above sees whether it is still mounted.
    const bool mountPoint = found->flags.contains(ItemFlags::mountPoint);
    const Step step =
        mark.recursive && own && !mountPoint ? walkSubtree(*found) : rescanFolder(*found);
    if (step == Step::done) {
        deleteMark(mark.path);
    }
    return step;
}

// A recursive mark on an indexed folder: the folder's rows go only when the folder is
// really gone; one that is there but unreadable keeps its rows and its mark.
Reconciler::Step Reconciler::walkSubtree(const IndexedItem& folder) {
    std::optional<platform::FileDescriptor> fd;
    try {
        fd = openIndexedFolder(fs_, folder.path);
    } catch (const StorageError&) {
        ++result_.unreadable;
        return Step::kept;
    }
    if (!fd) {
        scanning_.removeSubtree(outermostGoneFolder(fs_, index_, folder));
        ++result_.subtreesRescanned;
        return Step::done;
    }
    fd->reset(); // the walk opens it again, with the gate held
    const Walked walked = scanning_.walkSubtree(folder.path);
    if (walked.summary.cancelled) {
        return Step::stopped;
    }
    if (!walked.committed(folder.path)) {
        ++result_.unreadable; // closed between our look and the walk's open
        return Step::kept;
    }
    ++result_.subtreesRescanned;
    return Step::done;
}

Reconciler::Step Reconciler::rescanFolder(const IndexedItem& folder) {
    try {
        result_.unreadable += scanning_.rescanFolder(folder.path);
    } catch (const StorageError& error) {
        if (error.errorCase() != StorageError::Case::cannotOpen) {
            throw;
        }
        ++result_.unreadable;
        return Step::kept;
    }
    ++result_.directoriesRescanned;
    return Step::done;
}

// Covered: a plain mark at or below a recursive one, or a recursive mark strictly below
// another; the walk or rescan of the outer mark settles it.
bool Reconciler::isCovered(const DirtyMark& mark) const {
    return std::any_of(recursivePaths_.begin(), recursivePaths_.end(), [&](const std::string& p) {
        return (!mark.recursive || p != mark.path) && PathUtil::isSameOrInside(mark.path, p);
    });
}

bool Reconciler::relatesToRoot(const std::string& path) const {
    return std::any_of(roots_.begin(), roots_.end(),
                       [&](const std::string& root) { return relates(path, root); });
}

std::optional<IndexedItem> Reconciler::nearestIndexed(const std::string& path, bool& own) const {
    own = true;
    std::string current = path;
    for (;;) {
        // The exact bytes only: a folder spelled in another Unicode form is another folder,
        // and matching it would settle the mark without ever indexing the marked one.
        if (std::optional<IndexedItem> row = index_.itemAtExactPath(current)) {
            return row;
        }
        if (current == "/") {
            return std::nullopt;
        }
        current = PathUtil::parent(current).value_or("/");
        own = false;
    }
}

void Reconciler::deleteMark(const std::string& path) const {
    index_.deleteDirtyMark(path);
}

bool Reconciler::cancelled() const {
    return isCancelled_ && isCancelled_();
}

} // namespace orvane
