/*
 * Keeps the CPU-limit rules in a database table and turns its rows back into rules. The
 * constructor creates the table before any other method can run a statement on it. Reading passes
 * each row through the checking constructor of CPULimitRule, while set writes the fields as the
 * caller gives them.
 */
#include "OrvaneMetrics/CPULimits/CPULimitStore.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

constexpr const char* createTable =
    "CREATE TABLE IF NOT EXISTS cpu_limits (key TEXT PRIMARY KEY, app TEXT NOT NULL, "
    "limit_percent REAL NOT NULL,\n"
    "    enabled INTEGER NOT NULL, created REAL NOT NULL);";

// A row as a rule, built as a new rule is (trimmed, clamped); the stored key is not read.
std::optional<CPULimitRule> ruleFromRow(const Row& row) {
    const auto* app = row.find("app");
    const auto* limit = row.find("limit_percent");
    const auto appText = app ? app->textValue() : std::nullopt;
    const auto limitValue = limit ? limit->doubleValue() : std::nullopt;
    // A limit that is not a finite number has no sound clamp; the row is not a rule.
    if (!appText || !limitValue || !std::isfinite(*limitValue)) {
        return std::nullopt;
    }
    bool enabled = true;
    if (const auto* flag = row.find("enabled")) {
        const auto number = flag->intValue();
        // Only a stored 0 turns the rule off; a flag that gives no integer leaves it on.
        enabled = !number || *number != 0;
    }
    Date created;
    if (const auto* stamp = row.find("created")) {
        created = Date(stamp->doubleValue().value_or(0));
    }
    return CPULimitRule(*appText, *limitValue, enabled, created);
}

} // namespace

CPULimitStore::CPULimitStore(std::shared_ptr<Database> db) : db_(std::move(db)) {
    db_->executeScript(createTable);
}

std::vector<CPULimitRule> CPULimitStore::all() const {
    std::vector<CPULimitRule> rules;
    try {
        for (const auto& row : db_->query(
                 "SELECT app, limit_percent, enabled, created FROM cpu_limits ORDER BY app")) {
            if (auto rule = ruleFromRow(row)) {
                rules.push_back(std::move(*rule));
            }
        }
    } catch (const std::exception&) {
        // Rules gathered before the failure are dropped as well, so a caller never gets a list cut
        // short.
        return {};
    }
    return rules;
}

void CPULimitStore::set(const CPULimitRule& rule) {
    db_->execute("INSERT OR REPLACE INTO cpu_limits (key, app, limit_percent, enabled, created) "
                 "VALUES (?, ?, ?, ?, ?)",
                 {rule.key, rule.app, rule.limitPercent, std::int64_t{rule.enabled ? 1 : 0},
                  rule.createdAt.secondsSince1970});
}

bool CPULimitStore::remove(std::string_view app) {
    const auto key = CPULimitRule::keyFor(app);
    std::int64_t count = 0;
    try {
        // The count has to come before the delete, since afterwards the row is gone either way.
        count = db_->scalar("SELECT COUNT(*) FROM cpu_limits WHERE key = ?", {key})
                    .intValue()
                    .value_or(0);
    } catch (const std::exception&) {
        count = 0;
    }
    try {
        db_->execute("DELETE FROM cpu_limits WHERE key = ?", {key});
    } catch (const std::exception&) {
        // A failed delete answers false even when the count found a row.
        return false;
    }
    return count > 0;
}

} // namespace orvane
