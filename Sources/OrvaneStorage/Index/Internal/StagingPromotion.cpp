#include "OrvaneStorage/Index/Internal/StagingPromotion.hpp"

#include "OrvaneStorage/Index/Internal/IndexedItemCodec.hpp"
#include "OrvaneStorage/Index/Internal/RowDecoding.hpp"

#include <string>

namespace orvane::StagingPromotion {

namespace {

std::vector<std::vector<SQLValue>> columnsOf(Database& db, std::string_view table) {
    std::vector<std::vector<SQLValue>> columns;
    for (const Row& row : db.query("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                   "pragma_table_info(?) ORDER BY cid",
                                   {table})) {
        columns.push_back(row.values());
    }
    return columns;
}

std::int64_t countOf(Database& db, std::string_view sql, const std::vector<SQLValue>& params) {
    return RowDecoding::integerOr(db.scalar(sql, params), 0);
}

// While it lives, the connection keeps fewer pages in memory: building an index sorts in
// memory as large as the page cache, and both together would raise the peak of a scan by
// the size of the cache. The index pages are written once, in order, so few need to stay.
class SmallerCache {
public:
    explicit SmallerCache(Database& db)
        : db_(db), previous_(RowDecoding::integerOr(db.scalar("PRAGMA cache_size"), -2000)) {
        db_.execute("PRAGMA cache_size=-1024");
    }
    SmallerCache(const SmallerCache&) = delete;
    SmallerCache& operator=(const SmallerCache&) = delete;
    ~SmallerCache() {
        try {
            db_.execute("PRAGMA cache_size=" + std::to_string(previous_));
        } catch (...) {
            // Only the speed of later statements is at stake, never a row.
        }
    }

private:
    Database& db_;
    std::int64_t previous_;
};

} // namespace

bool pays(Database& db, std::string_view keptCondition, const std::vector<SQLValue>& keptParams) {
    const bool sameShape =
        countOf(db,
                "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view') OR "
                "(type = 'index' AND tbl_name = 'staging')) + (SELECT COUNT(*) FROM "
                "sqlite_temp_master WHERE type IN ('trigger', 'view'))",
                {}) == 0 &&
        columnsOf(db, "items") == columnsOf(db, "staging");
    if (!sameShape) {
        return false;
    }
    // Nothing stays (a first scan, a rescan of the only root): the staged rows win whatever
    // their number, and counting them would be a pass over every one.
    const std::string keptRows =
        "SELECT 1 FROM items WHERE " + std::string(keptCondition) + " LIMIT ?";
    std::vector<SQLValue> params = keptParams;
    params.emplace_back(1);
    if (countOf(db, "SELECT COUNT(*) FROM (" + keptRows + ")", params) == 0) {
        return true;
    }
    const std::int64_t staged = countOf(db, "SELECT COUNT(*) FROM staging", {});
    // Counting stops as soon as the kept rows outnumber the staged ones.
    params.back() = staged + 1;
    return countOf(db, "SELECT COUNT(*) FROM (" + keptRows + ")", params) <= staged;
}

void promote(Database& db, std::string_view keptCondition,
             const std::vector<SQLValue>& keptParams) {
    const std::string columns(IndexedItemCodec::columns);
    db.execute("INSERT INTO staging (" + columns + ") SELECT " + columns + " FROM items WHERE " +
                   std::string(keptCondition),
               keptParams);

    // Read before the drop: the definitions as this file holds them, whatever version wrote
    // them. Indexes SQLite makes for constraints have no text and come back with the table.
    std::vector<std::string> indexes;
    for (const Row& row : db.query("SELECT sql FROM sqlite_master WHERE type = 'index' AND "
                                   "tbl_name = 'items' AND sql IS NOT NULL ORDER BY rowid")) {
        indexes.push_back(RowDecoding::textOr(row["sql"], ""));
    }
    const std::string stagingTable = RowDecoding::textOr(
        db.scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'staging'"), "");

    const SmallerCache smaller(db);
    db.execute("DROP TABLE items");
    db.execute("ALTER TABLE staging RENAME TO items");
    for (const std::string& index : indexes) {
        db.execute(index);
    }
    db.execute(stagingTable);
}

} // namespace orvane::StagingPromotion
