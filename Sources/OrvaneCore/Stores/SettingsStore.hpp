#pragma once

#include "OrvaneCore/Records/AppSettings.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <memory>
#include <optional>
#include <string>

namespace orvane {

// The key-value table kv of the main database: the settings document under the key
// "settings", and single values that other parts of the application keep under keys of their
// own. Holds only the shared database; every call goes straight to it and nothing is cached.
class SettingsStore {
public:
    static constexpr const char* settingsKey = "settings";

    // Brings the component "settings" up to date; its failure is thrown and no store exists.
    explicit SettingsStore(std::shared_ptr<Database> db);

    const std::shared_ptr<Database>& db() const { return db_; }

    // The text stored under `key`; nothing when there is no row, the value is not text, or
    // the database cannot be read. Never throws.
    std::optional<std::string> string(const std::string& key) const noexcept;
    // Stores `value` under `key`, replacing an earlier one; an absent value deletes the row.
    // Throws DatabaseError.
    void set(const std::string& key, const std::optional<std::string>& value);

    // The stored settings, sanitized; the defaults when there are none or they cannot be read
    // as a JSON object. Never throws and never writes: a stored document with values out of
    // range stays as it is until the next save.
    AppSettings load() const noexcept;
    // Stores `settings` sanitized, as compact JSON. Throws DatabaseError, or JSONError when
    // the document cannot be encoded (nothing is written then).
    void save(const AppSettings& settings);

    // The JSON value stored under `key` decoded as a T; nothing when the key is absent or its
    // text does not decode. Never throws.
    template <typename T> std::optional<T> value(const std::string& key) const noexcept {
        try {
            const auto text = string(key);
            if (!text) {
                return std::nullopt;
            }
            return JSONValue::parse(*text).decode<T>();
        } catch (...) {
            return std::nullopt;
        }
    }
    // Stores `value` as compact JSON under `key`. Throws DatabaseError.
    template <typename T> void setValue(const std::string& key, const T& value) {
        set(key, JSONValue::from(value).serialized());
    }

private:
    std::shared_ptr<Database> db_;
};

} // namespace orvane
