#include "OrvaneStorage/Index/Internal/StagingPromotion.hpp"

#include "OrvaneStorage/Index/Internal/IndexedItemCodec.hpp"
#include "OrvaneStorage/Index/Internal/RowDecoding.hpp"
#include "OrvaneStorage/Index/Internal/SmallerPageCache.hpp"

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
    std::vector<std::string> unique;
    std::vector<DeferredIndexes::Definition> deferred;
    for (const Row& row : db.query("SELECT m.name, m.sql, l.\"unique\" FROM sqlite_master AS m "
                                   "JOIN pragma_index_list('items') AS l ON l.name = m.name "
                                   "WHERE m.type = 'index' AND m.tbl_name = 'items' AND m.sql "
                                   "IS NOT NULL ORDER BY m.rowid")) {
        std::string sql = RowDecoding::textOr(row["sql"], "");
        if (RowDecoding::integerOr(row["unique"], 0) != 0) {
            unique.push_back(std::move(sql));
        } else {
            deferred.push_back({RowDecoding::textOr(row["name"], ""), std::move(sql)});
        }
    }
    const std::string stagingTable = RowDecoding::textOr(
        db.scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'staging'"), "");

    const SmallerPageCache smaller(db);
    db.execute("DROP TABLE items");
    db.execute("ALTER TABLE staging RENAME TO items");
    // A unique index refuses rows of the same path: built here, so that such rows fail the
    // commit as they would fail a copy.
    for (const std::string& index : unique) {
        db.execute(index);
    }
    db.execute(stagingTable);
    DeferredIndexes::record(db, deferred);
}

} // namespace orvane::StagingPromotion
