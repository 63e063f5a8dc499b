#pragma once

#include "OrvaneCore/Database/SQLValue.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace orvane {

// A statement parameter that refers to the caller's bytes instead of owning a copy: text and
// blobs point into memory that must stay alive and unchanged until the call that binds the
// view returns. For statements run many times with many values, where a copy of every text
// would cost more than the statement itself. The cases and conversions are SQLValue's.
class SQLValueView {
public:
    using Blob = std::span<const std::uint8_t>;
    // Case order as in SQLValue: int, double, text, blob, null.
    using Storage = std::variant<std::int64_t, double, std::string_view, Blob, SQLValue::Null>;

    SQLValueView() : storage_(SQLValue::Null{}) {}
    SQLValueView(std::nullptr_t) : storage_(SQLValue::Null{}) {}
    SQLValueView(std::nullopt_t) : storage_(SQLValue::Null{}) {}
    // Integers convert exactly as SQLValue converts them (bool as 0 or 1, unsigned saturating).
    template <std::integral Integer>
    SQLValueView(Integer value) : storage_(std::get<std::int64_t>(SQLValue(value).storage())) {}
    SQLValueView(double value) : storage_(value) {}
    SQLValueView(std::string_view text) : storage_(text) {}
    SQLValueView(const std::string& text) : storage_(std::string_view(text)) {}
    SQLValueView(const char* text) : storage_(std::string_view(text)) {}
    SQLValueView(Blob bytes) : storage_(bytes) {}
    SQLValueView(const SQLValue::Blob& bytes) : storage_(Blob(bytes)) {}
    SQLValueView(Date date) : storage_(date.secondsSince1970) {}
    template <typename Wrapped>
    SQLValueView(const std::optional<Wrapped>& value)
        : SQLValueView(value ? SQLValueView(*value) : SQLValueView()) {}
    // Refers to the value's own text or blob.
    SQLValueView(const SQLValue& value)
        : storage_(std::visit([](const auto& held) -> Storage { return Storage(viewOf(held)); },
                              value.storage())) {}

    // An owning copy.
    SQLValue value() const {
        return std::visit(
            [](const auto& held) -> SQLValue {
                using Case = std::decay_t<decltype(held)>;
                if constexpr (std::is_same_v<Case, Blob>) {
                    return SQLValue::Blob(held.begin(), held.end());
                } else if constexpr (std::is_same_v<Case, SQLValue::Null>) {
                    return SQLValue();
                } else {
                    return SQLValue(held);
                }
            },
            storage_);
    }

    const Storage& storage() const { return storage_; }

private:
    static std::int64_t viewOf(std::int64_t value) { return value; }
    static double viewOf(double value) { return value; }
    static std::string_view viewOf(const std::string& text) { return text; }
    static Blob viewOf(const SQLValue::Blob& bytes) { return bytes; }
    static SQLValue::Null viewOf(SQLValue::Null null) { return null; }

    Storage storage_;
};

} // namespace orvane
