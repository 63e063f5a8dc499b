/*
 * Keeps a list of index definitions as rows of the meta table and later runs them. The caller's
 * transaction writes the list through record; build then runs the stored SQL and deletes the rows
 * in a single transaction of its own, so a failure part-way leaves the list whole for another
 * call.
 */
#include "OrvaneStorage/Index/Internal/DeferredIndexes.hpp"

#include "OrvaneStorage/Index/Internal/RowDecoding.hpp"
#include "OrvaneStorage/Index/Internal/SmallerPageCache.hpp"

namespace orvane::DeferredIndexes {

namespace {

// The `meta` keys of the waiting indexes: this prefix and the index's name.
constexpr std::string_view keyPrefix = "deferred_index.";
// The keys that begin with the prefix ("/" is the character after ".").
constexpr std::string_view waitingCondition =
    "key > 'deferred_index.' AND key < 'deferred_index/'";

} // namespace

void record(Database& db, const std::vector<Definition>& definitions) {
    for (const Definition& definition : definitions) {
        // Recording a name again replaces its SQL instead of failing on the primary key.
        db.execute("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET "
                   "value = excluded.value",
                   {std::string(keyPrefix) + definition.name, definition.sql});
    }
}

bool pending(Database& db) {
    return RowDecoding::integerOr(
               db.scalar("SELECT COUNT(*) FROM (SELECT 1 FROM meta WHERE " +
                         std::string(waitingCondition) + " LIMIT 1)"),
               0) != 0;
}

void build(Database& db) {
    if (!pending(db)) {
        return;
    }
    // Declared before the transaction, so the old cache size returns only once that has ended.
    const SmallerPageCache smaller(db);
    db.transaction([&] {
        std::vector<Definition> waiting;
        for (const Row& row : db.query("SELECT key, value FROM meta WHERE " +
                                       std::string(waitingCondition) + " ORDER BY key")) {
            const std::string key = RowDecoding::textOr(row["key"], "");
            // "deferred_index.items_parent" gives "items_parent"; the condition's strict > means
            // at least one character follows the prefix.
            waiting.push_back({key.substr(keyPrefix.size()), RowDecoding::textOr(row["value"], "")});
        }
        for (const Definition& definition : waiting) {
            const bool exists =
                RowDecoding::integerOr(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                                 "'index' AND name = ?",
                                                 {definition.name}),
                                       0) != 0;
            // Creating an index that exists would fail and roll back the whole list. A skipped
            // entry still loses its row below.
            if (!exists && !definition.sql.empty()) {
                db.execute(definition.sql);
            }
        }
        db.execute("DELETE FROM meta WHERE " + std::string(waitingCondition));
    });
}

} // namespace orvane::DeferredIndexes
