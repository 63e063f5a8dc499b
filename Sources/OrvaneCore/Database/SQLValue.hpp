#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane {

// A value bound to a statement parameter or read from a result column. The cases mirror
// SQLite's storage classes; no conversion happens between them except in the views.
class SQLValue {
public:
    struct Null {
        friend constexpr bool operator==(Null, Null) = default;
    };
    using Blob = std::vector<std::uint8_t>;
    // Case order is part of the contract: int, double, text, blob, null.
    using Storage = std::variant<std::int64_t, double, std::string, Blob, Null>;

    SQLValue() : storage_(Null{}) {}
    SQLValue(std::nullptr_t) : storage_(Null{}) {}
    SQLValue(std::nullopt_t) : storage_(Null{}) {}

    // Signed integers as they are; bool as 0 or 1; unsigned values above the largest
    // signed 64-bit value saturate to it rather than wrapping negative.
    template <std::integral Integer> SQLValue(Integer value) : storage_(fromInteger(value)) {}
    SQLValue(double value) : storage_(value) {}
    SQLValue(std::string value) : storage_(std::move(value)) {}
    SQLValue(std::string_view value) : storage_(std::string(value)) {}
    SQLValue(const char* value) : storage_(std::string(value)) {}
    SQLValue(Blob value) : storage_(std::move(value)) {}
    // Seconds since 1970 with fraction, the form every stored time uses.
    SQLValue(Date date) : storage_(date.secondsSince1970) {}
    // An absent optional is null; a present one converts as its value does.
    template <typename Wrapped>
    SQLValue(const std::optional<Wrapped>& value)
        : SQLValue(value ? SQLValue(*value) : SQLValue()) {}

    // Views: each gives a value only for the cases named, never a conversion from text.
    // `intValue` truncates a double toward zero; NaN gives 0 and out-of-range doubles the
    // nearest 64-bit bound.
    std::optional<std::int64_t> intValue() const;
    // An int converts to the nearest double.
    std::optional<double> doubleValue() const;
    std::optional<std::string> textValue() const;
    std::optional<Blob> blobValue() const;
    bool isNull() const { return std::holds_alternative<Null>(storage_); }

    const Storage& storage() const { return storage_; }

    // Same case and equal payload: int 1 differs from double 1.0, NaN differs from itself.
    friend bool operator==(const SQLValue&, const SQLValue&) = default;

private:
    template <std::integral Integer> static std::int64_t fromInteger(Integer value) {
        if constexpr (std::is_signed_v<Integer>) {
            return static_cast<std::int64_t>(value);
        } else {
            constexpr auto largest =
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            const auto wide = static_cast<std::uint64_t>(value);
            return wide >= largest ? std::numeric_limits<std::int64_t>::max()
                                   : static_cast<std::int64_t>(wide);
        }
    }

    Storage storage_;
};

} // namespace orvane
