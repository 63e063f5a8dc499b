/*
 * Stores text by key in kv, with the whole settings document as JSON under one key. Reads turn
 * failures into nothing or the defaults, while writes throw. Sanitizing on both save and load also
 * covers a document put there through set.
 */
#include "OrvaneCore/Stores/SettingsStore.hpp"

namespace orvane {

SettingsStore::SettingsStore(std::shared_ptr<Database> db) : db_(std::move(db)) {
    db_->migrate("settings", {"CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL);"});
}

std::optional<std::string> SettingsStore::string(const std::string& key) const noexcept {
    try {
        return db_->scalar("SELECT value FROM kv WHERE key = ?", {key}).textValue();
    } catch (...) {
        return std::nullopt;
    }
}

void SettingsStore::set(const std::string& key, const std::optional<std::string>& value) {
    if (value) {
        // The key is the primary key, so a plain INSERT would fail the second time a key is
        // stored.
        db_->execute("INSERT INTO kv (key, value) VALUES (?, ?) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                     {key, *value});
    } else {
        // The value column is NOT NULL, so absence is kept as a missing row; deleting an absent
        // key changes nothing.
        db_->execute("DELETE FROM kv WHERE key = ?", {key});
    }
}

AppSettings SettingsStore::load() const noexcept {
    try {
        const auto text = string(settingsKey);
        if (!text) {
            return AppSettings();
        }
        return JSONValue::parse(*text).decode<AppSettings>().sanitized();
    } catch (...) {
        // Damaged or not an object: the defaults, which never shorten any retention.
        return AppSettings();
    }
}

void SettingsStore::save(const AppSettings& settings) {
    // The writer answers "null" only when it failed; storing that would reset every setting.
    const auto text = toJSON(settings.sanitized()).serialized();
    if (text == "null") {
        throw JSONError("The settings could not be encoded; nothing was saved.");
    }
    set(settingsKey, text);
}

} // namespace orvane
