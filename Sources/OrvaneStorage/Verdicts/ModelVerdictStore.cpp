/*
 * Keeps model verdicts as JSON text in one database table, so that a model need not judge the same
 * evidence twice. A lookup and a write build the same key from the evidence and the model version,
 * and the constructor creates the table both rely on. After construction, database errors are
 * swallowed: a lost row costs only another question to the model.
 */
#include "OrvaneStorage/Verdicts/ModelVerdictStore.hpp"

#include "OrvaneCore/Database/DatabaseError.hpp"

#include <utility>

namespace orvane {

namespace {

// The primary key over both columns lets several models judge the same evidence side by side. An
// existing table is left as it is, so a column added here would not reach databases that already
// have the table.
constexpr const char* tableScript =
    "CREATE TABLE IF NOT EXISTS model_verdicts (\n"
    "    key TEXT NOT NULL, model TEXT NOT NULL, verdict TEXT NOT NULL, decided_at REAL NOT "
    "NULL,\n"
    "    PRIMARY KEY (key, model)\n"
    ");";

} // namespace

ModelVerdictStore::ModelVerdictStore(std::shared_ptr<Database> db, Clock clock)
    : db_(std::move(db)), clock_(std::move(clock)) {
    // Must use `db_`: the parameter `db` was moved from above and is now empty.
    db_->executeScript(tableScript);
}

std::optional<ModelVerdict> ModelVerdictStore::verdict(const ItemEvidence& evidence,
                                                       const std::string& modelVersion) const {
    try {
        const auto rows =
            db_->query("SELECT verdict FROM model_verdicts WHERE key = ? AND model = ?",
                       {evidence.cacheKey(), modelVersion});
        if (rows.empty()) {
            return std::nullopt;
        }
        // The primary key allows one row at most for this pair, so the first row is the whole
        // answer.
        const SQLValue* column = rows.front().find("verdict");
        if (column == nullptr) {
            return std::nullopt;
        }
        const auto text = column->textValue();
        if (!text) {
            return std::nullopt;
        }
        return JSONValue::parse(*text).decode<ModelVerdict>();
    } catch (const Error&) {
        // Unreadable or undecodable: the item counts as not yet judged and is asked again.
        return std::nullopt;
    }
}

void ModelVerdictStore::store(const ModelVerdict& verdict, const ItemEvidence& evidence) {
    try {
        // REPLACE removes the old row of the same key and model first, so a new verdict also
        // renews `decided_at`.
        db_->execute("INSERT OR REPLACE INTO model_verdicts (key, model, verdict, decided_at) "
                     "VALUES (?, ?, ?, ?)",
                     {evidence.cacheKey(), verdict.modelVersion,
                      JSONValue::from(verdict).serialized(), clock_().secondsSince1970});
    } catch (const DatabaseError&) {
        // Losing one verdict only means the model is asked again next time.
    }
}

std::int64_t ModelVerdictStore::count(const std::string& modelVersion) const {
    try {
        return db_->scalar("SELECT COUNT(*) FROM model_verdicts WHERE model = ?", {modelVersion})
            .intValue()
            .value_or(0);
    } catch (const DatabaseError&) {
        return 0;
    }
}

void ModelVerdictStore::prune(const std::optional<std::string>& keeping) {
    try {
        if (keeping) {
            db_->execute("DELETE FROM model_verdicts WHERE model != ?", {*keeping});
        } else {
            // Without a model to keep, the table is emptied but stays in place for later writes.
            db_->execute("DELETE FROM model_verdicts");
        }
    } catch (const DatabaseError&) {
        // Rows that stay are only stale verdicts of unused models.
    }
}

} // namespace orvane
