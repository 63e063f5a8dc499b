#include "OrvaneStorage/Index/StorageIndex.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Index/IDReservationError.hpp"
#include "OrvaneStorage/Index/Internal/DeferredIndexes.hpp"
#include "OrvaneStorage/Index/Internal/IndexedItemCodec.hpp"
#include "OrvaneStorage/Index/Internal/PathLookupForms.hpp"
#include "OrvaneStorage/Index/Internal/RowDecoding.hpp"
#include "OrvaneStorage/Index/Internal/StagingPromotion.hpp"
#include "OrvaneStorage/Index/Internal/StorageIndexSchema.hpp"
#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <cassert>
#include <exception>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <variant>

namespace orvane {

namespace {

// At most this many rows are followed up a parent chain, whatever the ids say.
constexpr int parentChainLimit = 4096;

const std::string selectItemsPrefix =
    "SELECT " + std::string(IndexedItemCodec::columns) + " FROM items WHERE ";

const std::string insertStagingSQL = "INSERT INTO staging (" +
                                     std::string(IndexedItemCodec::columns) +
                                     ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Many rows per statement spare a step, a reset and a round through the connection's lock
// per row; a failing row still fails the statement, and the batch with it.
constexpr std::size_t stagingRowsPerStatement = 32;

// OR FAIL: a statement of many rows that may abort halfway makes SQLite keep a statement
// journal, a copy of every page it touches in a temporary file, to undo just that
// statement. The batch's transaction is undone whole on any failure anyway, so FAIL, which
// keeps the rows before the failing one until then, changes nothing but that copy.
const std::string insertManyStagingSQL = [] {
    std::string sql =
        "INSERT OR FAIL INTO staging (" + std::string(IndexedItemCodec::columns) + ") VALUES ";
    for (std::size_t row = 0; row < stagingRowsPerStatement; ++row) {
        sql += row == 0 ? "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    }
    return sql;
}();

const std::string upsertItemSQL = "INSERT OR REPLACE INTO items (" +
                                  std::string(IndexedItemCodec::columns) +
                                  ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// The fifteen columns with an empty path: a child's path is its folder's and its name, and a
// walk that compares a folder's children spares a copy of each.
const std::string childrenSQL =
    "SELECT id, parent, '' AS path, name, kind, logical, allocated, private, files, dev, inode, "
    "nlink, mtime, flags, scanned FROM items WHERE parent = ?";

// A staged row replaces the row of its id (the one it was compared with) or of its path (a
// row whose subtree left first never stands in its way), or joins the others.
const std::string mergeStagingSQL = "INSERT OR REPLACE INTO items (" +
                                    std::string(IndexedItemCodec::columns) + ") SELECT " +
                                    std::string(IndexedItemCodec::columns) + " FROM staging";

const std::string moveStagingSQL = "INSERT INTO items (" + std::string(IndexedItemCodec::columns) +
                                   ") SELECT " + std::string(IndexedItemCodec::columns) +
                                   " FROM staging";

// When the private change is unknown the difference is bound as NULL: MAX(0, private + NULL)
// is NULL in SQLite, so every private size on the way becomes unknown.
constexpr std::string_view correctionSQL =
    "UPDATE items SET logical = MAX(0, logical + ?), allocated = MAX(0, allocated + ?),\n"
    "private = CASE WHEN private IS NULL THEN NULL ELSE MAX(0, private + ?) END, files = "
    "MAX(0, files + ?)\n"
    "WHERE id = ?";

constexpr std::string_view markDirtySQL =
    "INSERT INTO dirty (path, recursive, t) VALUES (?, ?, ?)\n"
    "ON CONFLICT(path) DO UPDATE SET recursive = MAX(recursive, excluded.recursive), t = "
    "excluded.t";

constexpr std::string_view setMetaSQL =
    "INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = "
    "excluded.value";

// A path and everything below it, as a range over the unique path index: the path itself,
// or texts after path + "/" and before path + "0" ("0" is the character after "/").
struct Subtree {
    std::string condition;
    std::vector<SQLValue> params;
};

Subtree subtreeClause(std::string_view path) {
    std::optional<PathUtil::SubtreeRange> below = PathUtil::subtreeRange(path);
    if (!below) {
        return {"1=1", {}};
    }
    return {"(path = ? OR (path > ? AND path < ?))",
            {path, std::move(below->after), std::move(below->before)}};
}

// Everything but the subtree of `path`, as three ranges over the unique path index, so that
// finding the rows that stay beside a root costs a few index steps instead of a pass over every
// row. Between `path` and path + "/" lie siblings such as path + "-x"; path + "/" itself is no
// row of the subtree either.
Subtree outsideClause(std::string_view path) {
    std::optional<PathUtil::SubtreeRange> below = PathUtil::subtreeRange(path);
    if (!below) {
        return {"0=1", {}};
    }
    return {"(path < ? OR (path > ? AND path <= ?) OR path >= ?)",
            {path, path, std::move(below->after), std::move(below->before)}};
}

// Strictly below `path`, for the tables whose rows never stand at "/" itself.
Subtree strictlyBelowClause(std::string_view path) {
    std::optional<PathUtil::SubtreeRange> below = PathUtil::subtreeRange(path);
    if (!below) {
        return {"path != '/'", {}};
    }
    return {"(path > ? AND path < ?)", {std::move(below->after), std::move(below->before)}};
}

// A row of `hard_links` with every column.
HardLinkName nameOf(const Row& row) {
    return HardLinkName{RowDecoding::textOr(row["path"], ""),
                        RowDecoding::integerOr(row["dev"], 0),
                        static_cast<std::uint64_t>(RowDecoding::integerOr(row["inode"], 0)),
                        RowDecoding::integerOr(row["counted"], 0) != 0,
                        RowDecoding::integerOr(row["allocated"], 0),
                        row["private"].intValue(),
                        row["logical"].intValue()};
}

// SQL compares the stored kind numbers; the enumeration is where they are defined.
std::string kindNumber(ItemKind kind) {
    return std::to_string(toNumber(kind));
}

std::string escapedForLike(std::string_view name) {
    std::string escaped;
    escaped.reserve(name.size() + 2);
    escaped += '%';
    for (const char character : name) {
        if (character == '\\' || character == '%' || character == '_') {
            escaped += '\\';
        }
        escaped += character;
    }
    escaped += '%';
    return escaped;
}

// The gate of an index file is shared with every process on that file; an index in memory
// is this process's alone.
std::string gateLockPath(const std::shared_ptr<Database>& db) {
    if (db == nullptr || db->path() == ":memory:" || db->path().empty()) {
        return {};
    }
    return ScanGate::lockPathFor(db->path());
}

Database& openedDatabase(const std::shared_ptr<Database>& db) {
    if (db == nullptr) {
        throw std::invalid_argument("The storage index needs an open database.");
    }
    return *db;
}

bool meansNoSpace(const DatabaseError& error) {
    const int primary = error.code() & 0xFF;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
}

// 16 KiB pages instead of 4 KiB: a scan writes every row and index page once into the
// log and once into the file, so a quarter of the pages means a quarter of the log frames,
// system calls and tree levels, and a first scan of a row per entry takes about a tenth
// less time. Files made before keep their 4 KiB pages.
constexpr int indexPageSize = 16384;

std::shared_ptr<Database> openIndexFile(const std::filesystem::path& path) {
    try {
        return Database::open(path, {.pageSize = indexPageSize});
    } catch (const DatabaseError& error) {
        std::error_code missing;
        if (!meansNoSpace(error) || !std::filesystem::is_regular_file(path, missing)) {
            throw;
        }
        // Without room for the write-ahead log's index the file can still be read as it is.
        return Database::openSnapshot(path);
    }
}

} // namespace

StorageIndex::StorageIndex(std::shared_ptr<Database> db)
    : db_(std::move(db)), scanGate_(gateLockPath(db_)), stagedLinks_(openedDatabase(db_)) {
    migrate();
    // Replacing a subtree of hundreds of thousands of rows keeps a statement journal as
    // large as the rows; in a temporary file it costs disk, not memory that grows with the
    // tree.
    db_->execute("PRAGMA temp_store=FILE");
    // A scan only appends to `staging` and builds each index in order, and reads find the
    // file's pages in the system's cache anyway: 1 MiB of pages instead of SQLite's 2 MB
    // lowers the peak of a scan and of its rescans without slowing either.
    db_->execute("PRAGMA cache_size=-1024");
    // The index is a cache of the disk, rebuilt by the next scan: the pages it frees (a
    // replaced items table, emptied staging rows, removed subtrees) hold names that are on
    // the disk anyway, so they go on the free list as they are instead of being overwritten
    // with zeros first (SQLite as Debian builds it does), which writes every freed page
    // twice more, through the log and into the file. The main database keeps zeroing them.
    db_->execute("PRAGMA secure_delete=OFF");
    // A scan of another process that holds the gate owns what is staged now.
    if (scanGate_.try_lock()) {
        const std::lock_guard<ScanGate> held(scanGate_, std::adopt_lock);
        settleInterruptedScan();
    }
}

StorageIndex::StorageIndex(const std::filesystem::path& file) : StorageIndex(openIndexFile(file)) {}

StorageIndex::StorageIndex(const AppPaths& paths) : StorageIndex(paths.storageIndex()) {}

void StorageIndex::migrate() {
    try {
        db_->migrate(StorageIndexSchema::component, StorageIndexSchema::migrations());
    } catch (const DatabaseError& error) {
        if (!meansNoSpace(error) && (error.code() & 0xFF) != SQLITE_READONLY) {
            throw;
        }
        const std::exception_ptr failure = std::current_exception();
        std::int64_t recorded = 0;
        try {
            recorded = RowDecoding::integerOr(
                db_->scalar("SELECT version FROM schema_version WHERE component = ?",
                            {StorageIndexSchema::component}),
                0);
        } catch (const DatabaseError&) {
            // Not even its version can be read: the file is of no use as it is.
        }
        if (recorded < StorageIndexSchema::oldestVersionReadAsItIs) {
            std::rethrow_exception(failure);
        }
        // Read as it is; the next opening with room to write brings it up to date.
    }
}

void StorageIndex::settleInterruptedScan() {
    try {
        // Looking first spares a write, which a full volume or a read-only file refuses.
        if (countOf("SELECT (SELECT COUNT(*) FROM (SELECT 1 FROM staging LIMIT 1)) + (SELECT "
                    "COUNT(*) FROM (SELECT 1 FROM staging_gone LIMIT 1))",
                    {}) != 0) {
            clearStaging();
        }
        buildDeferredIndexes();
    } catch (const DatabaseError& error) {
        const int primary = error.code() & 0xFF;
        if (!meansNoSpace(error) && primary != SQLITE_READONLY) {
            throw;
        }
        // Left for the next opening or walk with room to write; reads never see staging.
    }
}

// Reads ---------------------------------------------------------------------------------

std::vector<IndexedItem> StorageIndex::selectItems(std::string_view condition,
                                                   const std::vector<SQLValue>& params) const {
    // Decoded as they are read, so a large result is never held as rows and items at once.
    std::vector<IndexedItem> result;
    db_->forEachRow(selectItemsPrefix + std::string(condition), params, [&result](const Row& row) {
        result.push_back(IndexedItemCodec::decodeSelected(row));
    });
    return result;
}

std::optional<IndexedItem> StorageIndex::firstItem(std::string_view condition,
                                                   const std::vector<SQLValue>& params) const {
    const auto rows = db_->query(selectItemsPrefix + std::string(condition), params);
    if (rows.empty()) {
        return std::nullopt;
    }
    return IndexedItemCodec::decodeSelected(rows.front());
}

std::int64_t StorageIndex::countOf(std::string_view sql,
                                   const std::vector<SQLValue>& params) const {
    return RowDecoding::integerOr(db_->scalar(sql, params), 0);
}

std::optional<IndexedItem> StorageIndex::itemAtExactPath(std::string_view path) const {
    return firstItem("path = ?", {path});
}

std::optional<IndexedItem> StorageIndex::item(std::string_view path) const {
    for (const std::string& form : pathLookupForms(path)) {
        if (auto found = itemAtExactPath(form)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<IndexedItem> StorageIndex::item(std::int64_t id) const {
    return firstItem("id = ?", {id});
}

std::vector<IndexedItem> StorageIndex::itemsWithIDs(std::span<const std::int64_t> ids) const {
    if (ids.empty()) {
        return {};
    }
    // One parameter however many ids: a JSON array of numbers written here.
    std::string list = "[";
    for (const std::int64_t id : ids) {
        list += std::to_string(id);
        list += ',';
    }
    list.back() = ']';
    return selectItems("id IN (SELECT value FROM json_each(?))", {std::move(list)});
}

std::vector<IndexedItem> StorageIndex::children(std::int64_t parentID, ItemSort sort,
                                                std::int64_t limit, std::int64_t offset) const {
    return selectItems("parent = ? ORDER BY " + std::string(orderByClause(sort)) +
                           " LIMIT ? OFFSET ?",
                       {parentID, limit, offset});
}

std::int64_t StorageIndex::childCount(std::int64_t parentID) const {
    return countOf("SELECT COUNT(*) FROM items WHERE parent = ?", {parentID});
}

std::vector<IndexedItem> StorageIndex::topLevelItems() const {
    return selectItems("parent IS NULL ORDER BY allocated DESC", {});
}

std::vector<IndexedItem> StorageIndex::directories(std::string_view name,
                                                   std::int64_t limit) const {
    return selectItems("name = ? AND kind IN (" + kindNumber(ItemKind::directory) + "," +
                           kindNumber(ItemKind::package) + ") ORDER BY allocated DESC LIMIT ?",
                       {name, limit});
}

std::vector<IndexedItem> StorageIndex::search(std::string_view name,
                                              const std::optional<std::vector<ItemKind>>& kinds,
                                              std::int64_t minSize, std::int64_t limit) const {
    std::string condition = "name LIKE ? ESCAPE '\\' AND allocated >= ?";
    if (kinds && kinds->size() == 1) {
        // An equality, not a list of one: only "kind = 0" lets SQLite read plain files from
        // their index by size, already in the order asked for.
        condition += " AND kind = " + kindNumber(kinds->front());
    } else if (kinds && !kinds->empty()) {
        // Kind numbers of the enumeration only, never outside text.
        condition += " AND kind IN (";
        for (std::size_t index = 0; index < kinds->size(); ++index) {
            if (index > 0) {
                condition += ',';
            }
            condition += kindNumber((*kinds)[index]);
        }
        condition += ')';
    }
    condition += " ORDER BY allocated DESC LIMIT ?";
    return selectItems(condition, {escapedForLike(name), minSize, limit});
}

std::vector<IndexedItem> StorageIndex::largestFiles(const std::optional<std::string>& under,
                                                    std::int64_t minSize,
                                                    std::int64_t limit) const {
    const std::string isFile = "kind = " + kindNumber(ItemKind::file);
    std::optional<PathUtil::SubtreeRange> below;
    if (under) {
        below = PathUtil::subtreeRange(*under);
    }
    if (!below) {
        return selectItems(isFile + " AND allocated >= ? ORDER BY allocated DESC LIMIT ?",
                           {minSize, limit});
    }
    return selectItems(isFile + " AND allocated >= ? AND path > ? AND path < ? ORDER BY "
                                "allocated DESC LIMIT ?",
                       {minSize, std::move(below->after), std::move(below->before), limit});
}

std::vector<IndexedItem> StorageIndex::filesMatching(const FileFilter& filter) const {
    return selectItems(filter.condition(), filter.parameters());
}

void StorageIndex::forEachFileMatching(const FileFilter& filter,
                                       const std::function<void(IndexedItem)>& visit) const {
    db_->forEachRow(selectItemsPrefix + std::string(filter.condition()), filter.parameters(),
                    [&visit](const Row& row) { visit(IndexedItemCodec::decodeSelected(row)); });
}

std::vector<StorageIndex::SharedSize>
StorageIndex::sharedLogicalSizes(const FileFilter& filter) const {
    std::vector<SharedSize> sizes;
    // A subquery, so that a filter with its own order or limit stays whole.
    db_->forEachRow("SELECT logical, COUNT(*) FROM (SELECT logical FROM items WHERE " +
                        std::string(filter.condition()) +
                        ") GROUP BY logical HAVING COUNT(*) > 1 ORDER BY logical DESC",
                    filter.parameters(), [&sizes](const Row& row) {
                        sizes.push_back({RowDecoding::integerOr(row.values().at(0), 0),
                                         RowDecoding::integerOr(row.values().at(1), 0)});
                    });
    return sizes;
}

std::vector<IndexedItem> StorageIndex::items(ItemFlags flag, std::int64_t limit) const {
    return selectItems("(flags & ?) != 0 ORDER BY path LIMIT ?", {flag.rawValue, limit});
}

std::int64_t StorageIndex::count(ItemFlags flag) const {
    return countOf("SELECT COUNT(*) FROM items WHERE (flags & ?) != 0", {flag.rawValue});
}

std::int64_t StorageIndex::count(ItemFlags flag, std::string_view under) const {
    Subtree subtree = subtreeClause(under);
    subtree.params.emplace_back(flag.rawValue);
    return countOf("SELECT COUNT(*) FROM items WHERE " + subtree.condition +
                       " AND (flags & ?) != 0",
                   subtree.params);
}

std::int64_t StorageIndex::itemCount() const {
    return countOf("SELECT COUNT(*) FROM items", {});
}

std::vector<IndexedItem> StorageIndex::ancestors(const IndexedItem& item) const {
    std::vector<IndexedItem> chain;
    std::optional<std::int64_t> next = item.parentID;
    while (next && chain.size() < static_cast<std::size_t>(parentChainLimit)) {
        auto row = this->item(*next);
        if (!row) {
            break;
        }
        next = row->parentID;
        chain.push_back(std::move(*row));
    }
    return chain;
}

void StorageIndex::forEachChild(std::int64_t parentID, std::int64_t most,
                                const std::function<void(IndexedItem)>& visit) const {
    readChildren(*db_, parentID, most, visit);
}

void StorageIndex::readChildren(Database& db, std::int64_t parentID, std::int64_t most,
                                const std::function<void(IndexedItem)>& visit) {
    db.forEachRow(childrenSQL + " LIMIT ?", {parentID, most},
                  [&visit](const Row& row) { visit(IndexedItemCodec::decodeSelected(row)); });
}

std::vector<ScanRootRecord> StorageIndex::roots() const {
    const auto rows = db_->query("SELECT * FROM roots ORDER BY path");
    std::vector<ScanRootRecord> records;
    records.reserve(rows.size());
    for (const Row& row : rows) {
        records.push_back(ScanRootRecord::fromRow(row));
    }
    return records;
}

// Writes --------------------------------------------------------------------------------

// Contract: the block [start, start + count) overlaps no committed id and no earlier block
// of this index's life; "next_id" afterwards holds start + count. A block that would pass
// the largest id is refused before anything is written.
std::int64_t StorageIndex::reserveIDs(std::int64_t count) {
    if (count < 0) {
        throw std::invalid_argument("A block of row ids cannot have a negative size.");
    }
    return db_->transaction([&] {
        const SQLValue stored = db_->scalar("SELECT value FROM meta WHERE key = ?", {"next_id"});
        const auto storedText = stored.textValue();
        const std::int64_t candidate =
            storedText ? platform::signedWholeNumber<std::int64_t>(*storedText).value_or(1)
                       : std::int64_t{1};

        // MAX(id) + 1 past the largest integer comes back as a real: no id is left.
        const SQLValue afterLargest = db_->scalar("SELECT IFNULL(MAX(id), 0) + 1 FROM items");
        if (std::holds_alternative<double>(afterLargest.storage())) {
            throw IDReservationError();
        }
        const std::int64_t start = std::max(candidate, RowDecoding::integerOr(afterLargest, 1));
        if (start > std::numeric_limits<std::int64_t>::max() - count) {
            throw IDReservationError();
        }
        db_->execute(setMetaSQL, {"next_id", std::to_string(start + count)});
        return start;
    });
}

void StorageIndex::stage(std::span<const IndexedItem> items) {
    if (items.empty()) {
        return;
    }
    db_->transaction([&] {
        std::vector<SQLValueView> values;
        values.reserve(stagingRowsPerStatement * 15);
        std::size_t done = 0;
        while (items.size() - done >= stagingRowsPerStatement) {
            values.clear();
            for (const IndexedItem& item : items.subspan(done, stagingRowsPerStatement)) {
                IndexedItemCodec::appendViews(item, values);
            }
            assert(values.size() == stagingRowsPerStatement * 15);
            db_->executeViews(insertManyStagingSQL, values);
            done += stagingRowsPerStatement;
        }
        for (const IndexedItem& item : items.subspan(done)) {
            values.clear();
            IndexedItemCodec::appendViews(item, values);
            assert(values.size() == 15);
            db_->executeViews(insertStagingSQL, values);
        }
    });
}

// Contract: one transaction; afterwards `staging` is empty, `items` holds the staged rows
// and the root in place of the root's old subtree, and every ancestor's totals moved by the
// difference between the new root row and the one it replaced. The root's parent is the
// row of its parent folder's exact path, so a root whose folder is not indexed stands alone
// and no row outside its subtree changes.
void StorageIndex::commitStaging(const IndexedItem& root,
                                 const std::optional<ScanRootRecord>& record,
                                 std::span<const HardLinkName> hardLinks,
                                 SecondaryIndexes secondary) {
    joinDeferredBuild();
    if (secondary == SecondaryIndexes::withTheRows || db_->transactionDepth() > 0) {
        db_->transaction([&] {
            commitRows(root, record, hardLinks);
            DeferredIndexes::build(*db_);
        });
    } else {
        commitRows(root, record, hardLinks);
    }
}

void StorageIndex::buildDeferredIndexesInTheBackground() {
    joinDeferredBuild();
    if (!DeferredIndexes::pending(*db_)) {
        return;
    }
    std::shared_ptr<Database> own;
    try {
        own = secondConnection();
    } catch (...) {
        // Built on this object's connection instead, which then waits for it.
    }
    Database* builder = own ? own.get() : db_.get();
    // Without a connection of its own it returns once the thread holds this one, so that
    // what this process does with the index next waits for the indexes rather than reading
    // without them.
    std::promise<void> holding;
    std::future<void> held = holding.get_future();
    const bool waitsForTheConnection = own == nullptr;
    if (!waitsForTheConnection) {
        holding.set_value();
    }
    deferredBuild_ = std::jthread([builder, own = std::move(own), holding = std::move(holding),
                                   told = !waitsForTheConnection]() mutable {
        try {
            builder->transaction([&] {
                if (!told) {
                    holding.set_value();
                    told = true;
                }
                DeferredIndexes::build(*builder);
            });
        } catch (...) {
            // They stay recorded: the next opening or walk builds them.
        }
        if (!told) {
            holding.set_value();
        }
        try {
            // Their pages out of the log now, as the walk's own are, rather than by the
            // next writer of the index, whose work would then seem to write them.
            builder->execute("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (...) {
            // Left in the log for the next checkpoint; nothing is lost.
        }
    });
    held.wait();
}

std::shared_ptr<Database> StorageIndex::secondConnection() const {
    if (db_->path().empty() || db_->path() == ":memory:") {
        return nullptr;
    }
    auto own = Database::open(db_->path());
    // As this object's own connection sorts: in a file, in a small cache.
    own->execute("PRAGMA temp_store=FILE");
    own->execute("PRAGMA cache_size=-1024");
    return own;
}

void StorageIndex::joinDeferredBuild() {
    // Inside a transaction of this connection the build would wait for this one to end.
    if (deferredBuild_.joinable() && db_->transactionDepth() == 0) {
        deferredBuild_.join();
    }
}

void StorageIndex::commitRows(const IndexedItem& root, const std::optional<ScanRootRecord>& record,
                              std::span<const HardLinkName> hardLinks) {
    db_->transaction([&] {
        const std::optional<IndexedItem> previous = itemAtExactPath(root.path);
        std::vector<HardLinkName> released;
        if (stagedLinks_.any()) {
            released = replaceWithStagedHardLinks(root.path, hardLinks);
        } else {
            released = releaseHardLinks(root.path, false);
            recordHardLinks(hardLinks);
        }

        const Subtree subtree = subtreeClause(root.path);

        std::optional<IndexedItem> parent;
        if (const auto folder = PathUtil::parent(root.path)) {
            parent = itemAtExactPath(*folder);
        }
        IndexedItem attached = root;
        attached.parentID = parent ? std::optional<std::int64_t>(parent->id) : std::nullopt;

        db_->execute(insertStagingSQL, IndexedItemCodec::encode(attached));
        const Subtree outside = outsideClause(root.path);
        if (StagingPromotion::pays(*db_, outside.condition, outside.params)) {
            StagingPromotion::promote(*db_, outside.condition, outside.params);
        } else {
            db_->execute("DELETE FROM items WHERE " + subtree.condition, subtree.params);
            db_->execute(moveStagingSQL);
            db_->execute("DELETE FROM staging");
        }

        if (parent) {
            correctAncestors(parent->id,
                             SizeDelta::replacing(previous ? &*previous : nullptr, attached));
        }
        finishCommit(attached, released, record);
    });
}

void StorageIndex::stageGone(std::span<const std::string> paths) {
    if (paths.empty()) {
        return;
    }
    db_->transaction([&] {
        for (const std::string& path : paths) {
            const SQLValueView value(path);
            db_->executeViews("INSERT INTO staging_gone (path) VALUES (?)", {&value, 1});
        }
    });
}

// Contract: one transaction; afterwards `staging` and `staging_gone` are empty, the subtrees
// named in `staging_gone` are gone, the staged rows stand in `items`, and no other row below
// the root was written. Nothing outside the root changes unless the root row did, and then
// only by the difference carried up, as in commitStaging.
void StorageIndex::commitChanges(const IndexedItem& root,
                                 const std::optional<ScanRootRecord>& record,
                                 std::span<const HardLinkName> hardLinks) {
    joinDeferredBuild();
    db_->transaction([&] {
        const std::optional<IndexedItem> previous = itemAtExactPath(root.path);
        // Names handed over during the walk join those given here; without them the names
        // are compared in memory, which writes nothing at all for an unchanged tree.
        std::vector<HardLinkName> released;
        if (stagedLinks_.any()) {
            released = replaceWithStagedHardLinks(root.path, hardLinks);
        } else {
            released = replaceHardLinks(root.path, hardLinks);
        }

        std::optional<IndexedItem> parent;
        if (const auto folder = PathUtil::parent(root.path)) {
            parent = itemAtExactPath(*folder);
        }
        IndexedItem attached = root;
        attached.parentID = parent ? std::optional<std::int64_t>(parent->id) : std::nullopt;

        std::vector<std::string> gone;
        db_->forEachRow("SELECT path FROM staging_gone", {}, [&gone](const Row& row) {
            gone.push_back(RowDecoding::textOr(row["path"], ""));
        });
        for (const std::string& path : gone) {
            deleteSubtreeRows(path);
        }
        db_->execute(mergeStagingSQL);
        db_->execute("DELETE FROM staging");
        if (!gone.empty()) {
            db_->execute("DELETE FROM staging_gone");
        }

        IndexedItem before = previous.value_or(IndexedItem{});
        before.scannedAt = attached.scannedAt; // a newer scan time alone is no change
        if (!previous || before != attached) {
            upsert(attached);
            if (parent) {
                correctAncestors(parent->id,
                                 SizeDelta::replacing(previous ? &*previous : nullptr, attached));
            }
        }
        finishCommit(attached, released, record);
    });
}

void StorageIndex::finishCommit(const IndexedItem& root, std::span<const HardLinkName> released,
                                const std::optional<ScanRootRecord>& record) {
    handOverHardLinks(released);
    // The walk did not enter the roots below on volumes of their own: their records and
    // marks stay for their own walks.
    const std::vector<std::string> ownDevice = rootsOnOwnDeviceBelow(root);
    const auto spend = [&](const std::string& table, const Subtree& scope) {
        if (ownDevice.empty()) {
            db_->execute("DELETE FROM " + table + " WHERE " + scope.condition, scope.params);
            return;
        }
        std::vector<std::string> spent;
        db_->forEachRow("SELECT path FROM " + table + " WHERE " + scope.condition, scope.params,
                        [&](const Row& row) {
                            std::string path = RowDecoding::textOr(row["path"], "");
                            const bool kept = std::any_of(
                                ownDevice.begin(), ownDevice.end(), [&](const std::string& own) {
                                    return PathUtil::isSameOrInside(path, own);
                                });
                            if (!kept) {
                                spent.push_back(std::move(path));
                            }
                        });
        for (const std::string& path : spent) {
            db_->execute("DELETE FROM " + table + " WHERE path = ?", {path});
        }
    };
    if (root.path != "/") {
        spend("roots", strictlyBelowClause(root.path));
    }
    spend("dirty", subtreeClause(root.path));
    if (record) {
        db_->execute("INSERT OR REPLACE INTO roots (path, kind, scanned, duration, items, "
                     "denied) VALUES (?,?,?,?,?,?)",
                     {record->path, rawValue(record->kind), record->scannedAt, record->duration,
                      record->items, record->deniedDirectories});
    }
}

std::vector<std::string> StorageIndex::rootsOnOwnDeviceBelow(const IndexedItem& root) const {
    const Subtree below = strictlyBelowClause(root.path);
    std::vector<SQLValue> params = below.params;
    params.emplace_back(root.dev);
    params.emplace_back(ItemFlags::mountPoint.rawValue);
    std::vector<std::string> paths;
    db_->forEachRow("SELECT path FROM items WHERE path IN (SELECT path FROM roots WHERE " +
                        below.condition + ") AND dev != ? AND (flags & ?) = 0 AND kind IN (" +
                        kindNumber(ItemKind::directory) + "," + kindNumber(ItemKind::package) + ")",
                    params, [&paths](const Row& row) {
                        paths.push_back(RowDecoding::textOr(row["path"], ""));
                    });
    return paths;
}

void StorageIndex::buildDeferredIndexes() {
    joinDeferredBuild();
    DeferredIndexes::build(*db_);
}

bool StorageIndex::deferredIndexesWaiting() {
    return DeferredIndexes::pending(*db_);
}

void StorageIndex::clearStaging() {
    db_->execute("DELETE FROM staging");
    db_->execute("DELETE FROM staging_gone");
    stagedLinks_.clear();
}

void StorageIndex::stageHardLinks(std::span<const HardLinkName> names) {
    if (names.empty()) {
        return;
    }
    db_->transaction([&] { stagedLinks_.add(names); });
}

void StorageIndex::deleteItem(std::int64_t id) {
    db_->execute("DELETE FROM items WHERE id = ?", {id});
}

void StorageIndex::deleteSubtreeRows(std::string_view path) {
    const Subtree subtree = subtreeClause(path);
    db_->execute("DELETE FROM items WHERE " + subtree.condition, subtree.params);
}

bool StorageIndex::hardLinkCountedOutside(std::int64_t dev, std::uint64_t inode,
                                          std::string_view root) const {
    const Subtree subtree = subtreeClause(root);
    std::vector<SQLValue> params{dev, static_cast<std::int64_t>(inode)};
    params.insert(params.end(), subtree.params.begin(), subtree.params.end());
    return countOf("SELECT COUNT(*) FROM (SELECT 1 FROM hard_links WHERE dev = ? AND inode = ? "
                   "AND counted = 1 AND NOT " +
                       subtree.condition + " LIMIT 1)",
                   params) != 0;
}

bool StorageIndex::anyHardLinkCountedOutside(std::string_view root) const {
    const Subtree subtree = subtreeClause(root);
    return countOf("SELECT COUNT(*) FROM (SELECT 1 FROM hard_links WHERE counted = 1 AND NOT " +
                       subtree.condition + " LIMIT 1)",
                   subtree.params) != 0;
}

bool StorageIndex::hardLinkRecorded(std::int64_t dev, std::uint64_t inode) const {
    return countOf("SELECT COUNT(*) FROM (SELECT 1 FROM hard_links WHERE dev = ? AND inode = ? "
                   "LIMIT 1)",
                   {dev, static_cast<std::int64_t>(inode)}) != 0;
}

std::vector<HardLinkName> StorageIndex::hardLinkNames(std::string_view path) const {
    const Subtree scope = subtreeClause(path);
    std::vector<HardLinkName> names;
    db_->forEachRow("SELECT path, dev, inode, counted, allocated, private, logical FROM "
                    "hard_links WHERE " +
                        scope.condition,
                    scope.params, [&names](const Row& row) { names.push_back(nameOf(row)); });
    return names;
}

std::vector<HardLinkName> StorageIndex::hardLinkNamesOf(std::int64_t dev,
                                                        std::uint64_t inode) const {
    std::vector<HardLinkName> names;
    db_->forEachRow("SELECT path, dev, inode, counted, allocated, private, logical FROM hard_links "
                    "WHERE dev = ? AND inode = ? ORDER BY path",
                    {dev, static_cast<std::int64_t>(inode)},
                    [&names](const Row& row) { names.push_back(nameOf(row)); });
    return names;
}

std::vector<IndexedItem> StorageIndex::hardLinkedRows(std::int64_t dev, std::uint64_t inode) const {
    return selectItems("path IN (SELECT path FROM hard_links WHERE dev = ? AND inode = ?) "
                       "ORDER BY path",
                       {dev, static_cast<std::int64_t>(inode)});
}

std::vector<HardLinkName> StorageIndex::releaseHardLinks(std::string_view path, bool childrenOnly) {
    std::vector<HardLinkName> released;
    std::vector<std::string> leaving;
    for (HardLinkName& name : hardLinkNames(path)) {
        if (childrenOnly && PathUtil::parent(name.path) != path) {
            continue; // the folder itself, or deeper down: stays with its own folder
        }
        leaving.push_back(name.path);
        released.push_back(std::move(name));
    }
    if (childrenOnly) {
        for (const std::string& name : leaving) {
            db_->execute("DELETE FROM hard_links WHERE path = ?", {name});
        }
    } else {
        const Subtree scope = subtreeClause(path);
        db_->execute("DELETE FROM hard_links WHERE " + scope.condition, scope.params);
    }
    return released;
}

std::vector<HardLinkName> StorageIndex::replaceHardLinks(std::string_view path,
                                                         std::span<const HardLinkName> names) {
    // The names met and the names recorded meet in path order, one recorded row at a time:
    // neither side is copied, which in a tree of many linked files with long paths made the
    // largest block a rescan held.
    std::vector<const HardLinkName*> met;
    met.reserve(names.size());
    for (const HardLinkName& name : names) {
        met.push_back(&name);
    }
    std::sort(met.begin(), met.end(),
              [](const HardLinkName* a, const HardLinkName* b) { return a->path < b->path; });
    auto next = met.begin();
    std::vector<const HardLinkName*> written;
    std::vector<std::string> gone;
    // Only the file each counted name stands for: handOverHardLinks needs no path.
    std::vector<HardLinkName> released;
    // One range of the path index, read in its order: the subtree's own condition is two
    // ranges, which SQLite would sort again, in a temporary file. The range holds siblings
    // such as path + "-x" too, which are passed over.
    std::string range =
        "SELECT path, dev, inode, counted, allocated, private, logical FROM hard_links";
    std::vector<SQLValue> bounds;
    if (std::optional<PathUtil::SubtreeRange> below = PathUtil::subtreeRange(path)) {
        range += " WHERE path >= ? AND path < ?";
        bounds = {path, std::move(below->before)};
    }
    db_->forEachRow(range + " ORDER BY path", bounds, [&](const Row& row) {
        std::string recorded = RowDecoding::textOr(row["path"], "");
        if (!PathUtil::isSameOrInside(recorded, path)) {
            return;
        }
        HardLinkName name{std::move(recorded),
                          RowDecoding::integerOr(row["dev"], 0),
                          static_cast<std::uint64_t>(RowDecoding::integerOr(row["inode"], 0)),
                          RowDecoding::integerOr(row["counted"], 0) != 0,
                          RowDecoding::integerOr(row["allocated"], 0),
                          std::nullopt,
                          std::nullopt};
        if (const auto* bytes = std::get_if<std::int64_t>(&row["private"].storage())) {
            name.privateSize = *bytes;
        }
        if (const auto* bytes = std::get_if<std::int64_t>(&row["logical"].storage())) {
            name.logical = *bytes;
        }
        if (name.counted) {
            released.push_back(
                HardLinkName{{}, name.dev, name.inode, true, 0, std::nullopt, std::nullopt});
        }
        while (next != met.end() && (*next)->path < name.path) {
            written.push_back(*next++);
        }
        if (next != met.end() && (*next)->path == name.path) {
            if (!(**next == name)) {
                written.push_back(*next);
            }
            ++next;
        } else {
            gone.push_back(std::move(name.path));
        }
    });
    written.insert(written.end(), next, met.end());
    for (const std::string& leaving : gone) {
        db_->execute("DELETE FROM hard_links WHERE path = ?", {leaving});
    }
    for (const HardLinkName* name : written) {
        recordHardLinks({name, 1});
    }
    return released;
}

std::vector<HardLinkName>
StorageIndex::replaceWithStagedHardLinks(std::string_view path,
                                         std::span<const HardLinkName> names) {
    stagedLinks_.add(names);
    const Subtree scope = subtreeClause(path);
    return stagedLinks_.replaceRecorded(scope.condition, scope.params);
}

void StorageIndex::recordHardLinks(std::span<const HardLinkName> names) {
    for (const HardLinkName& name : names) {
        db_->execute("INSERT OR REPLACE INTO hard_links (path, dev, inode, counted, allocated, "
                     "private, logical) VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {name.path, name.dev, static_cast<std::int64_t>(name.inode),
                      name.counted ? 1 : 0, name.allocated, name.privateSize, name.logical});
    }
}

void StorageIndex::handOverHardLinks(std::span<const HardLinkName> released) {
    for (const HardLinkName& file : released) {
        if (!file.counted) {
            continue; // its blocks count at a name elsewhere, or nowhere
        }
        const std::vector<SQLValue> key{file.dev, static_cast<std::int64_t>(file.inode)};
        const auto names = db_->query("SELECT path, counted, allocated, private FROM hard_links "
                                      "WHERE dev = ? AND inode = ? ORDER BY counted DESC, path",
                                      key);
        if (names.empty() || RowDecoding::integerOr(names.front()["counted"], 0) != 0) {
            continue; // no name left, or one already counts it
        }
        const Row& heir = names.front();
        const std::string path = RowDecoding::textOr(heir["path"], "");
        db_->execute("UPDATE hard_links SET counted = 1 WHERE path = ?", {path});
        const std::optional<std::string> folderPath = PathUtil::parent(path);
        const std::optional<IndexedItem> folder =
            folderPath ? itemAtExactPath(*folderPath) : std::nullopt;
        if (!folder) {
            continue;
        }
        SizeDelta delta;
        delta.allocated = RowDecoding::integerOr(heir["allocated"], 0);
        // The folder's private size is already unknown when the file's is.
        delta.privateBytes = std::get_if<std::int64_t>(&heir["private"].storage()) != nullptr
                                 ? RowDecoding::integerOr(heir["private"], 0)
                                 : 0;
        correctAncestors(folder->id, delta);
    }
}

void StorageIndex::setFolderTotals(std::int64_t id, const FolderTotals& totals,
                                   std::int64_t modified, Date scannedAt) {
    db_->execute("UPDATE items SET logical = ?, allocated = ?, private = ?, files = ?, mtime = ?, "
                 "scanned = ? WHERE id = ?",
                 {totals.logical, totals.allocated, totals.privateSize(), totals.files, modified,
                  scannedAt.secondsSince1970, id});
}

void StorageIndex::upsert(const IndexedItem& item) {
    db_->execute(upsertItemSQL, IndexedItemCodec::encode(item));
}

void StorageIndex::removeSubtree(std::string_view path) {
    db_->transaction([&] {
        const std::optional<IndexedItem> removed = itemAtExactPath(path);
        if (!removed) {
            return;
        }
        Subtree subtree = subtreeClause(path);
        db_->execute("DELETE FROM items WHERE " + subtree.condition, subtree.params);
        if (removed->parentID) {
            correctAncestors(*removed->parentID, SizeDelta::removing(*removed));
        }
        handOverHardLinks(releaseHardLinks(path, false));
        db_->execute("DELETE FROM roots WHERE " + subtree.condition, subtree.params);
    });
}

void StorageIndex::clearIncomplete(std::string_view path) {
    std::optional<std::string> folder = PathUtil::parent(path);
    while (folder) {
        const auto row = itemAtExactPath(*folder);
        if (row && row->flags.contains(ItemFlags::incomplete)) {
            Subtree subtree = subtreeClause(*folder);
            subtree.params.emplace_back(ItemFlags::denied.rawValue);
            const std::int64_t stillDenied = countOf(
                "SELECT COUNT(*) FROM items WHERE " + subtree.condition + " AND (flags & ?) != 0",
                subtree.params);
            if (stillDenied != 0) {
                return;
            }
            db_->execute("UPDATE items SET flags = flags & ? WHERE id = ?",
                         {~ItemFlags::incomplete.rawValue, row->id});
        }
        if (*folder == "/" || folder->empty()) {
            return;
        }
        folder = PathUtil::parent(*folder);
    }
}

void StorageIndex::markIncomplete(std::int64_t startID) {
    std::int64_t id = startID;
    for (int step = 0; step < parentChainLimit; ++step) {
        db_->execute("UPDATE items SET flags = flags | ? WHERE id = ?",
                     {ItemFlags::incomplete.rawValue, id});
        const SQLValue parent = db_->scalar("SELECT parent FROM items WHERE id = ?", {id});
        const auto* next = std::get_if<std::int64_t>(&parent.storage());
        if (next == nullptr) {
            return;
        }
        id = *next;
    }
}

void StorageIndex::correctAncestors(std::int64_t startID, const SizeDelta& delta) {
    std::int64_t id = startID;
    for (int step = 0; step < parentChainLimit; ++step) {
        db_->execute(correctionSQL,
                     {delta.logical, delta.allocated, delta.privateBytes, delta.files, id});
        const SQLValue parent = db_->scalar("SELECT parent FROM items WHERE id = ?", {id});
        const auto* next = std::get_if<std::int64_t>(&parent.storage());
        if (next == nullptr) {
            return;
        }
        id = *next;
    }
}

void StorageIndex::markDirty(std::string_view path, bool recursive, Date at) {
    db_->execute(markDirtySQL, {path, recursive ? 1 : 0, at});
}

void StorageIndex::markDirty(std::span<const DirtyMark> marks, Date at) {
    if (marks.empty()) {
        return;
    }
    db_->transaction([&] {
        for (const DirtyMark& mark : marks) {
            markDirty(mark.path, mark.recursive, at);
        }
    });
}

void StorageIndex::deleteDirtyMark(std::string_view path) {
    db_->execute("DELETE FROM dirty WHERE path = ?", {path});
}

void StorageIndex::deleteDirtyMarks(std::span<const std::string> paths) {
    if (paths.empty()) {
        return;
    }
    db_->transaction([&] {
        for (const std::string& path : paths) {
            deleteDirtyMark(path);
        }
    });
}

std::vector<DirtyMark> StorageIndex::dirtyPaths() const {
    const auto rows = db_->query("SELECT path, recursive FROM dirty ORDER BY path");
    std::vector<DirtyMark> marks;
    marks.reserve(rows.size());
    for (const Row& row : rows) {
        marks.push_back({RowDecoding::textOr(row["path"], ""),
                         RowDecoding::integerOr(row["recursive"], 0) != 0});
    }
    return marks;
}

void StorageIndex::recordWatchGap(Date from, Date to, std::string_view reason) {
    db_->execute("INSERT INTO watch_gaps (start_t, end_t, reason) VALUES (?, ?, ?)",
                 {from, to, reason});
}

std::vector<WatchGap> StorageIndex::watchGaps(std::int64_t limit) const {
    const auto rows = db_->query(
        "SELECT start_t, end_t, reason FROM watch_gaps ORDER BY id DESC LIMIT ?", {limit});
    std::vector<WatchGap> gaps;
    gaps.reserve(rows.size());
    for (const Row& row : rows) {
        gaps.push_back({Date(RowDecoding::numberOr(row["start_t"], 0)),
                        Date(RowDecoding::numberOr(row["end_t"], 0)),
                        RowDecoding::textOr(row["reason"], "")});
    }
    return gaps;
}

std::optional<std::string> StorageIndex::meta(std::string_view key) const noexcept {
    try {
        return db_->scalar("SELECT value FROM meta WHERE key = ?", {key}).textValue();
    } catch (...) {
        return std::nullopt;
    }
}

void StorageIndex::setMeta(std::string_view key, const std::optional<std::string>& value) {
    if (value) {
        db_->execute(setMetaSQL, {key, *value});
    } else {
        db_->execute("DELETE FROM meta WHERE key = ?", {key});
    }
}

void StorageIndex::setMeta(std::span<const MetaEntry> entries) {
    if (entries.empty()) {
        return;
    }
    db_->transaction([&] {
        for (const auto& [key, value] : entries) {
            setMeta(key, value);
        }
    });
}

void StorageIndex::deleteAll() {
    const std::lock_guard<ScanGate> gate(scanGate_);
    joinDeferredBuild();
    db_->transaction([&] {
        db_->execute("DELETE FROM items");
        // Indexes left waiting would lose their record with `meta`; over no rows they cost
        // nothing to build.
        DeferredIndexes::build(*db_);
        for (const char* table :
             {"staging", "staging_gone", "roots", "dirty", "watch_gaps", "meta", "hard_links"}) {
            db_->execute("DELETE FROM " + std::string(table));
        }
    });
}

} // namespace orvane
