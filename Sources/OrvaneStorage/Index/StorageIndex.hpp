#pragma once

#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Index/DirtyMark.hpp"
#include "OrvaneStorage/Index/FileFilter.hpp"
#include "OrvaneStorage/Index/HardLinkName.hpp"
#include "OrvaneStorage/Index/ItemSort.hpp"
#include "OrvaneStorage/Index/ScanGate.hpp"
#include "OrvaneStorage/Index/ScanRootRecord.hpp"
#include "OrvaneStorage/Index/SizeDelta.hpp"
#include "OrvaneStorage/Index/StagedLinkNames.hpp"
#include "OrvaneStorage/Index/WatchGap.hpp"
#include "OrvaneStorage/Model/FolderTotals.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/ItemFlags.hpp"
#include "OrvaneStorage/Model/ItemKind.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace orvane {

// When a commit that replaces `items` whole builds the indexes beside the unique path index.
enum class SecondaryIndexes {
    // In the commit's own transaction.
    withTheRows,
    // In a transaction of their own, right after the rows, without holding up the commit.
    afterTheRows,
};

// The durable record of what the scanner found on disk, in "storage-index.sqlite": one row
// per directory and package and per file at or above a scan's minimum size, with folder
// totals that are the sums beneath them. One object per process, shared by reference.
//
// Paths are absolute, normalised texts compared as bytes. A path and everything below it
// are selected by a range over the path text, never by walking parent ids.
//
// Every statement runs through the shared Database, which serialises them; every error of
// a statement is the Database's DatabaseError, passed on unchanged. Reads take neither a
// transaction nor the scan gate, so a read of several statements may see a commit land
// between them. Operations documented as "one transaction" leave the index exactly as
// before when they throw, and join a transaction the caller already holds.
class StorageIndex {
public:
    using MetaEntry = std::pair<std::string, std::optional<std::string>>;

    // Brings the "storage-index" tables up to date and, when no scan holds the gate in any
    // process, empties `staging` and builds the indexes a commit left waiting, so rows of an
    // interrupted scan never survive an opening and an interrupted commit leaves no index
    // missing, while the rows of a running one are never touched. A full volume leaves
    // leftovers for a later opening or walk instead of failing, and a file it cannot bring up
    // to date opens as it is when this build reads its tables right. Throws what the migration
    // throws otherwise; no object exists then. Throws std::invalid_argument for a null
    // database.
    explicit StorageIndex(std::shared_ptr<Database> db);
    // Opens the index file at `file` (creating it) and continues as above; every caller that
    // opens an index file does it this way. When the volume is too full to open it for
    // writing, an existing index opens as a read-only snapshot instead, so that reading still
    // works and every write fails.
    explicit StorageIndex(const std::filesystem::path& file);
    // The data folder's "storage-index.sqlite", opened as above.
    explicit StorageIndex(const AppPaths& paths);

    StorageIndex(const StorageIndex&) = delete;
    StorageIndex& operator=(const StorageIndex&) = delete;

    // The connection, for the stores that share this file (the storage history) and for
    // tests. Every other caller writes the index's tables only through the operations
    // below; scripts/check-layers refuses a call of this outside the index's folder.
    const std::shared_ptr<Database>& db() const noexcept { return db_; }

    // Runs `body` in one transaction of the index's database (joining one the caller holds);
    // an exception rolls back everything the operations inside it wrote.
    template <typename Body> decltype(auto) inTransaction(Body&& body) {
        return db_->transaction(std::forward<Body>(body));
    }

    // The scan gate: a non-recursive lock that keeps writers of scans to one at a time, in
    // this process and in every other process on the same index file. A walk holds it for
    // its whole length; a single-folder rescan around each of its writing transactions. No
    // operation of this class takes it, except the opening and deleteAll. Because it is not
    // recursive, a holder must never start a walk or call deleteAll.
    ScanGate& scanGate() const noexcept { return scanGate_; }

    // Reads ---------------------------------------------------------------------------

    // The row stored under `path`; failing that, under its composed (NFC) and then its
    // decomposed (NFD) form, each tried only where its bytes differ from the path's, so a
    // path that is the same in every form costs one query.
    std::optional<IndexedItem> item(std::string_view path) const;
    std::optional<IndexedItem> item(std::int64_t id) const;
    // The rows of these ids that exist, in no particular order, in one query.
    std::vector<IndexedItem> itemsWithIDs(std::span<const std::int64_t> ids) const;
    // The row of exactly these bytes, without trying other Unicode forms: what writes and
    // reconciling match, since two spellings of a name are two files here.
    std::optional<IndexedItem> itemAtExactPath(std::string_view path) const;
    // A row's children in the order of `sort`, skipping `offset`, at most `limit` (a
    // negative limit means no limit, as in SQLite).
    std::vector<IndexedItem> children(std::int64_t parentID, ItemSort sort, std::int64_t limit,
                                      std::int64_t offset) const;
    std::int64_t childCount(std::int64_t parentID) const;
    // Every row without a parent (one per committed root), largest allocated size first.
    std::vector<IndexedItem> topLevelItems() const;
    // Directory and package rows with exactly this name, largest allocated size first.
    std::vector<IndexedItem> directories(std::string_view name, std::int64_t limit) const;
    // Rows whose name contains `name` literally ("\", "%" and "_" match themselves; ASCII
    // letters regardless of case) with at least `minSize` allocated bytes and, when `kinds`
    // is given and not empty, one of those kinds; largest allocated size first.
    std::vector<IndexedItem> search(std::string_view name,
                                    const std::optional<std::vector<ItemKind>>& kinds,
                                    std::int64_t minSize, std::int64_t limit) const;
    // Plain files of at least `minSize` allocated bytes strictly below `under` (the whole
    // index when `under` is absent or "/"), largest allocated size first.
    std::vector<IndexedItem> largestFiles(const std::optional<std::string>& under,
                                          std::int64_t minSize, std::int64_t limit) const;
    // The rows one of the library's file filters selects, in its order.
    std::vector<IndexedItem> filesMatching(const FileFilter& filter) const;
    // The same rows handed to `visit` as they are read, for a caller that keeps only part
    // of each; `visit` must not use the index.
    void forEachFileMatching(const FileFilter& filter,
                             const std::function<void(IndexedItem)>& visit) const;
    // A logical size that several of the rows a filter selects share.
    struct SharedSize {
        std::int64_t logicalSize = 0;
        std::int64_t files = 0;
    };
    // The logical sizes that two or more of the rows `filter` selects share, largest first:
    // what a caller that wants only those rows reads first, since sorting whole rows costs
    // SQLite many times more than counting them.
    std::vector<SharedSize> sharedLogicalSizes(const FileFilter& filter) const;
    // Rows whose flags share a bit with `flag`, ordered by path.
    std::vector<IndexedItem> items(ItemFlags flag, std::int64_t limit) const;
    std::int64_t count(ItemFlags flag) const;
    // Rows at or below `under` ("/" meaning the whole index) whose flags share a bit with `flag`.
    std::int64_t count(ItemFlags flag, std::string_view under) const;
    std::int64_t itemCount() const;
    // Hands the rows whose parent is `parentID`, at most `most` of them (all when negative),
    // to `visit`, in no particular order, as they are read, with an empty path (the
    // parent's path and the name say it); `visit` must not use the index.
    void forEachChild(std::int64_t parentID, std::int64_t most,
                      const std::function<void(IndexedItem)>& visit) const;

    // forEachChild for a walk that compares the rows below folder after folder with what it
    // finds: through a connection of its own, `foldersPerTransaction` folders to a read
    // transaction. A read outside a transaction takes and lets go of the log's read lock, two
    // system calls a folder, which took a fifth of such a walk's time. What it reads is at most
    // that many folders old, and a transaction so short never keeps the log from being copied
    // back for long. An index in memory, or a file a second connection cannot open, is read
    // through the index's own connection.
    class ChildReads {
    public:
        static constexpr int foldersPerTransaction = 256;

        explicit ChildReads(const StorageIndex& index);
        ~ChildReads();
        ChildReads(const ChildReads&) = delete;
        ChildReads& operator=(const ChildReads&) = delete;

        void forEachChild(std::int64_t parentID, std::int64_t most,
                          const std::function<void(IndexedItem)>& visit);
        // Ends the transaction open, if any: the next read sees the file as it is then.
        void renew() noexcept;

        const StorageIndex& index() const { return index_; }

    private:
        const StorageIndex& index_;
        std::shared_ptr<Database> own_;
        int reads_ = 0;
        bool open_ = false;
    };
    // The rows above `item`, nearest first, following parent ids; stops at a row without
    // parent, at a missing id, or after 4096 rows.
    std::vector<IndexedItem> ancestors(const IndexedItem& item) const;
    // The committed scan roots, ordered by path.
    std::vector<ScanRootRecord> roots() const;

    // Writes --------------------------------------------------------------------------

    // Reserves `count` consecutive row ids in one transaction and returns the first. The
    // block starts at "next_id" of `meta`, but never below the largest committed id plus
    // one, so a lost "next_id" cannot overlap committed rows. Throws IDReservationError,
    // reserving nothing, when the block would pass the largest signed 64-bit id, and
    // std::invalid_argument for a negative count.
    std::int64_t reserveIDs(std::int64_t count);
    // Appends rows to `staging` in one transaction, through one cached insert statement; the
    // first failing row rolls the whole batch back. Nothing happens for an empty list.
    void stage(std::span<const IndexedItem> items);
    // Replaces the subtree of `root.path` in `items` by the staged rows plus `root`, in one
    // transaction, and empties `staging`. The root is attached to the row of its parent
    // folder when there is one (its totals, less those of the row it replaces, are carried
    // up the parent chain) and becomes a top-level row otherwise. Roots recorded strictly
    // below it and every dirty mark on or below it are dropped; `record`, when given, is
    // stored in `roots`. On failure the old subtree, the ancestors' totals and the staged
    // rows are kept. Rows are matched by the exact path bytes here: a name in another
    // Unicode form is another file.
    //
    // `hardLinks`, with the names staged before (stageHardLinks), are the names of files with
    // several links the walk met below the root; they replace those recorded below it, and
    // the staged names are emptied. A file whose counting name was below the root and
    // is not among them any more hands its count to a name that stays elsewhere, whose
    // folder and ancestors then grow by the file's bytes.
    //
    // With `SecondaryIndexes::afterTheRows`, where the staged rows become `items` whole (a
    // first scan), the rows are committed with the unique path index alone, and the indexes
    // by parent, size and name are left waiting for a transaction of their own
    // (buildDeferredIndexes or buildDeferredIndexesInTheBackground). Until it ends, reads by
    // parent, kind or name scan the table instead: slower, never different; an opening or
    // walk builds what an interrupted process left waiting. With `withTheRows`, and inside a
    // caller's transaction, they are built in the commit's transaction.
    void commitStaging(const IndexedItem& root, const std::optional<ScanRootRecord>& record,
                       std::span<const HardLinkName> hardLinks = {},
                       SecondaryIndexes secondary = SecondaryIndexes::withTheRows);
    // Appends paths to `staging_gone`, in one transaction: rows that a walk of an indexed root
    // found gone, each to leave with everything below it at the commit.
    void stageGone(std::span<const std::string> paths);
    // Commits a walk that wrote only what changed below a root whose row `root` replaces
    // (same id and path): in one transaction, the subtrees named in `staging_gone` leave, the
    // staged rows replace the rows of the same id or path or join them, and every other row
    // below the root stays as it is, unwritten. The root row is written, and its difference
    // carried up its parent chain, only when it changed. Then as commitStaging: `staging`
    // (and `staging_gone`) emptied, roots below dropped, dirty marks settled, `record` stored,
    // `hardLinks` and the staged names in place of the names recorded below the root, where
    // only the names that changed are written.
    void commitChanges(const IndexedItem& root, const std::optional<ScanRootRecord>& record,
                       std::span<const HardLinkName> hardLinks = {});
    // Keeps names of files with several links that a walk met for the commit of its root, in
    // one transaction: commitStaging and commitChanges take them together with those they are
    // given, so that a walk of very many such names need not hold them all.
    void stageHardLinks(std::span<const HardLinkName> names);
    // Builds, in one transaction, the indexes of `items` that a commit left waiting; nothing
    // when none waits. Only the holder of the scan gate calls it.
    void buildDeferredIndexes();
    // Whether a commit left indexes waiting for buildDeferredIndexes.
    bool deferredIndexesWaiting();
    // The same on a thread and connection of this object's own (after the build it started
    // before, if that still runs), so that reads on this object's connection, as those of
    // other processes, go on meanwhile without the indexes: slower, never different. A write
    // waits for the build as for another process's (the connection's busy time-out); the
    // next walk, commit or deleteAll waits for it to end, and so does destroying the object.
    // Where no second connection can be had (an index in memory) the build holds this
    // object's connection instead, which every later use then waits for. A failure leaves
    // them waiting for the next opening or walk. Only the holder of the scan gate calls it.
    void buildDeferredIndexesInTheBackground();
    // Empties `staging`, `staging_gone` and the staged names: what a walk that will not be
    // committed left. Only the holder of the scan gate may call it, since the rows may belong
    // to a scan of another process.
    void clearStaging();
    // Deletes one row, leaving the rows below it and every total alone; for a file row
    // whose folder's totals are written anew in the same transaction.
    void deleteItem(std::int64_t id);
    // Deletes the row of exactly `path` and every row below it, leaving every total alone;
    // for a vanished subfolder whose folder's totals are written anew in the same
    // transaction. No transaction of its own.
    void deleteSubtreeRows(std::string_view path);
    // Hard links -------------------------------------------------------------------------

    // Whether a name outside the subtree of `root` counts the blocks of the file (dev, inode).
    bool hardLinkCountedOutside(std::int64_t dev, std::uint64_t inode, std::string_view root) const;
    // Whether a name outside the subtree of `root` counts the blocks of any file.
    bool anyHardLinkCountedOutside(std::string_view root) const;
    // Whether any name of the file (dev, inode) is recorded.
    bool hardLinkRecorded(std::int64_t dev, std::uint64_t inode) const;
    // The recorded names at or below `path`.
    std::vector<HardLinkName> hardLinkNames(std::string_view path) const;
    // Every recorded name of the file (dev, inode), with the bytes recorded for it, by path.
    std::vector<HardLinkName> hardLinkNamesOf(std::int64_t dev, std::uint64_t inode) const;
    // The rows of the recorded names of the file (dev, inode), by path.
    std::vector<IndexedItem> hardLinkedRows(std::int64_t dev, std::uint64_t inode) const;
    // Forgets the recorded names at or below `path` (`childrenOnly`: only the names directly
    // in the folder `path`) and returns them, each saying whether it counted, for
    // handOverHardLinks once the folders' new totals are written. No transaction of its own.
    std::vector<HardLinkName> releaseHardLinks(std::string_view path, bool childrenOnly);
    // Makes `names` the recorded names at or below `path`, writing only those that are new,
    // changed or gone, and returns the names that counted before, as releaseHardLinks does. No
    // transaction of its own.
    std::vector<HardLinkName> replaceHardLinks(std::string_view path,
                                               std::span<const HardLinkName> names);
    // Records names met by a walk or rescan, replacing any of the same path. No transaction
    // of its own.
    void recordHardLinks(std::span<const HardLinkName> names);
    // Gives each released file that counted at a released name and that no recorded name
    // counts any more to the first recorded name that stays (in path order), adding its bytes to
    // that name's folder and ancestors; a file with no name left simply leaves. No transaction of
    // its own.
    void handOverHardLinks(std::span<const HardLinkName> released);

    // Writes a folder row's totals, its modification time (whole seconds) and scan time;
    // its flags and the totals above it stay as they are.
    void setFolderTotals(std::int64_t id, const FolderTotals& totals, std::int64_t modified,
                         Date scannedAt);
    // Inserts the row, replacing one with the same id or path; no transaction of its own.
    void upsert(const IndexedItem& item);
    // Removes the row of exactly `path` and everything below it in one transaction, takes
    // its totals off its ancestors and drops the roots on and below it; files with several
    // links counted below it hand their count to a name that stays. A path without a row
    // changes nothing. Dirty marks are left alone.
    void removeSubtree(std::string_view path);
    // Clears `incomplete` upward from the parent folder of `path`, stopping at the first
    // incomplete folder that still has a `denied` row at or below it, and after "/". Folders
    // not indexed or not incomplete are passed over. No transaction of its own: folders
    // cleared before a failure stay cleared.
    void clearIncomplete(std::string_view path);
    // Sets `incomplete` on the row `startID` and each row above it, at most 4096 rows. No
    // transaction of its own.
    void markIncomplete(std::int64_t startID);
    // Adds `delta` to the row `startID` and to each row above it, at most 4096 rows; no
    // total drops below 0, and an unknown private size stays unknown. An unknown private
    // change makes every private size on the way unknown. No transaction of its own.
    void correctAncestors(std::int64_t startID, const SizeDelta& delta);

    // Marks `path` dirty at `at`. A recursive mark stays recursive until it is cleared; the
    // time is always the latest mark's.
    void markDirty(std::string_view path, bool recursive, Date at);
    // All marks with the same time, in one transaction.
    void markDirty(std::span<const DirtyMark> marks, Date at);
    // Deletes the mark of exactly `path` (its bytes, not another Unicode form of them).
    void deleteDirtyMark(std::string_view path);
    // The same for each path, in one transaction.
    void deleteDirtyMarks(std::span<const std::string> paths);
    // Ordered by path.
    std::vector<DirtyMark> dirtyPaths() const;

    void recordWatchGap(Date from, Date to, std::string_view reason);
    // Newest first, at most `limit`.
    std::vector<WatchGap> watchGaps(std::int64_t limit) const;

    // The value stored under `key` when it is text; never fails (a read error reads as a
    // missing key).
    std::optional<std::string> meta(std::string_view key) const noexcept;
    // Stores the value, or deletes the key when the value is absent.
    void setMeta(std::string_view key, const std::optional<std::string>& value);
    // The same per pair, in one transaction.
    void setMeta(std::span<const MetaEntry> entries);

    // Empties items, staging, roots, dirty, watch_gaps and meta in one transaction; the
    // next reserved block starts at 1 again. Takes the scan gate first, so it blocks until
    // a running walk or rescan transaction finishes; callers who want it sooner cancel the
    // walk first. Must not be called while holding the gate.
    void deleteAll();

private:
    // forEachChild's reading, through `db`.
    static void readChildren(Database& db, std::int64_t parentID, std::int64_t most,
                             const std::function<void(IndexedItem)>& visit);
    std::optional<IndexedItem> firstItem(std::string_view condition,
                                         const std::vector<SQLValue>& params) const;
    std::vector<IndexedItem> selectItems(std::string_view condition,
                                         const std::vector<SQLValue>& params) const;
    std::int64_t countOf(std::string_view sql, const std::vector<SQLValue>& params) const;

    // Runs the migrations; a file that cannot be written (a full volume, a read-only
    // snapshot) stays as it is when its version is one read right as it is.
    void migrate();
    // Holding the gate: empties `staging` when it holds rows and builds the indexes a commit
    // left waiting; a full volume leaves both for later.
    void settleInterruptedScan();
    // commitStaging's rows, in one transaction, leaving the indexes a promotion defers waiting.
    void commitRows(const IndexedItem& root, const std::optional<ScanRootRecord>& record,
                    std::span<const HardLinkName> hardLinks);

    // As replaceHardLinks, with the names handed over before (stageHardLinks) and `names`
    // as the names met, which are forgotten afterwards.
    std::vector<HardLinkName> replaceWithStagedHardLinks(std::string_view path,
                                                         std::span<const HardLinkName> names);

    // The end both commits share, inside their transaction: the released hard links go to
    // their other names, the roots below `root` and the dirty marks inside it are spent, but
    // for those of roots on a device of their own (rootsOnOwnDeviceBelow), and `record` is
    // kept.
    void finishCommit(const IndexedItem& root, std::span<const HardLinkName> released,
                      const std::optional<ScanRootRecord>& record);
    // The roots recorded strictly below `root` whose rows a walk of their own wrote on another
    // device than the root's: a walk of `root`, which never leaves its device, kept them as they
    // were, and their own walks keep them current.
    std::vector<std::string> rootsOnOwnDeviceBelow(const IndexedItem& root) const;
    // Another connection to this object's file, set as its own connection is for building
    // indexes; none for an index in memory. Throws what opening throws.
    std::shared_ptr<Database> secondConnection() const;
    // Waits for the build started in the background, if any, unless this thread is inside a
    // transaction of the connection, which the build would wait for in turn.
    void joinDeferredBuild();

    std::shared_ptr<Database> db_;
    mutable ScanGate scanGate_;
    // Touched only by holders of the scan gate, one at a time.
    StagedLinkNames stagedLinks_;
    // Touched only by holders of the scan gate, one at a time; last, so that it is joined
    // before the rest goes away.
    std::jthread deferredBuild_;
};

} // namespace orvane
