/*
 * Keeps alerts as rows of one table and turns them back into SystemAlert values. On the way in,
 * raise looks for a recent row of the same kind and inserts only when there is none; on the way
 * out, recent passes each row through column readers that replace bad data with defaults.
 * Dismissing only sets a flag, so the row still counts in the check that raise makes.
 */
#include "OrvaneCore/Stores/AlertStore.hpp"

#include "OrvaneCore/Database/Row.hpp"

#include <utility>

namespace orvane {

namespace {

// The insert in raise leaves out the dismissed column, so a new alert depends on the default of 0
// to be listed by recent.
const std::vector<std::string> migrations{
    "CREATE TABLE alerts (id TEXT PRIMARY KEY, t REAL NOT NULL, kind TEXT NOT NULL, "
    "severity TEXT NOT NULL, title TEXT NOT NULL, message TEXT NOT NULL, "
    "evidence TEXT NOT NULL DEFAULT '[]', dismissed INTEGER NOT NULL DEFAULT 0); "
    "CREATE INDEX alerts_t ON alerts(t);",
};

std::string textColumn(const Row& row, std::string_view column) {
    return row[column].textValue().value_or("");
}

AlertSeverity severityColumn(const Row& row) {
    // A missing text is an empty optional, which equals neither literal and so falls through to
    // info.
    const auto text = row["severity"].textValue();
    if (text == "warning") {
        return AlertSeverity::warning;
    }
    if (text == "critical") {
        return AlertSeverity::critical;
    }
    return AlertSeverity::info;
}

std::vector<Evidence> evidenceColumn(const Row& row) {
    const auto text = row["evidence"].textValue().value_or("[]");
    // One entry that raises a JSONError drops the whole list, but the alert itself is still
    // returned.
    try {
        return JSONValue::parse(text).decode<std::vector<Evidence>>();
    } catch (const JSONError&) {
        return {};
    }
}

SystemAlert alertFromRow(const Row& row) {
    return SystemAlert{
        textColumn(row, "id"),
        textColumn(row, "kind"),
        severityColumn(row),
        textColumn(row, "title"),
        textColumn(row, "message"),
        evidenceColumn(row),
        Date(row["t"].doubleValue().value_or(0)),
    };
}

std::string evidenceText(const std::vector<Evidence>& evidence) {
    const auto value = JSONValue::from(evidence);
    return value.isNull() ? "[]" : value.serialized(false);
}

} // namespace

AlertStore::AlertStore(std::shared_ptr<Database> db) : db_(std::move(db)) {
    db_->migrate("alerts", migrations);
}

bool AlertStore::raise(const SystemAlert& alert, double dedupeWindow) {
    const double createdAt = alert.createdAt.secondsSince1970;
    // With createdAt 1000 and a window of 300 the threshold is 700: a row of this kind at 700 lets
    // the alert through, while one at 701 or 1200 suppresses it.
    const double threshold = createdAt - dedupeWindow;
    const std::string evidence = evidenceText(alert.evidence);
    // Without the transaction another connection could insert the same kind between the
    // count and the insert, and both alerts would be stored.
    return db_->transaction([&] {
        const auto count = db_->scalar("SELECT COUNT(*) FROM alerts WHERE kind = ? AND t > ?",
                                       {alert.kind, threshold})
                               .intValue()
                               .value_or(0);
        if (count > 0) {
            return false;
        }
        db_->execute("INSERT INTO alerts (id, t, kind, severity, title, message, evidence) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {alert.id, createdAt, alert.kind, rawValue(alert.severity), alert.title,
                      alert.message, evidence});
        return true;
    });
}

std::vector<SystemAlert> AlertStore::recent(std::int64_t limit, bool includeDismissed) {
    // Only fixed text is joined here; the limit is bound as a parameter. Rows with an equal t have
    // no defined order between them, as t is the only sort key.
    const std::string sql = std::string("SELECT * FROM alerts ") +
                            (includeDismissed ? "" : "WHERE dismissed = 0") +
                            " ORDER BY t DESC LIMIT ?";
    const auto rows = db_->query(sql, {limit});
    std::vector<SystemAlert> alerts;
    alerts.reserve(rows.size());
    for (const auto& row : rows) {
        alerts.push_back(alertFromRow(row));
    }
    return alerts;
}

void AlertStore::dismiss(const std::string& id) {
    db_->execute("UPDATE alerts SET dismissed = 1 WHERE id = ?", {id});
}

void AlertStore::deleteAll() {
    db_->execute("DELETE FROM alerts");
}

} // namespace orvane
