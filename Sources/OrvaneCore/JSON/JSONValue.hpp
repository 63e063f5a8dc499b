#pragma once

#include "OrvaneCore/Error.hpp"

// JSONValue: the one free-form JSON value, and the conventions by which typed records
// become JSON and come back.
//
// Encoding. `JSONValue::from(value)` turns any encodable value into a JSONValue and never
// fails (a failure gives null). Built in: bool, arithmetic types (every number is a double;
// a non-finite one becomes 0), std::string and text literals, orvane::Date (ISO 8601 text in
// UTC without fraction, e.g. "2025-01-31T09:30:00Z"), std::vector<std::uint8_t> (Base64
// text), std::optional (absent gives null), std::vector, std::map with text keys, and
// JSONValue itself (written as the JSON it holds, with no wrapping). Any other type T is
// encodable when argument-dependent lookup finds, beside T,
//
//     JSONValue toJSON(const T&);
//
// A record's toJSON builds a JSONValue::Object whose member names are the field names,
// calls JSONValue::from for each field, and leaves an absent optional field out.
//
// Decoding. `value.decode<T>()` reads a T back and throws JSONDecodingError when the value
// does not fit. Built in: the same types as above (a Date is read from ISO 8601 text or from
// a number of seconds since 1970; an integer type only from a whole number within its range).
// Any other type T is decodable when argument-dependent lookup finds
//
//     T fromJSON(const JSONValue&, std::type_identity<T>);
//
// Records read leniently: `optionalMember<T>(key)` gives absent for a missing member or a
// null, and `requiredMember<T>(key)` fails for either; members with other names are ignored.

#include "OrvaneCore/Text/NumericConversion.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {

// Every failure of parsing or decoding JSON.
class JSONError : public Error {
public:
    using Error::Error;
};

// Malformed JSON text, with the reader's description.
class JSONParseError : public JSONError {
public:
    using JSONError::JSONError;
};

// Well-formed JSON that does not fit: "Unsupported JSON value" from parse, or a member
// missing or of the wrong kind when a record is decoded.
class JSONDecodingError : public JSONError {
public:
    using JSONError::JSONError;
};

class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    // Sorted by key, so every object is written with its members in key order.
    using Object = std::map<std::string, JSONValue, std::less<>>;
    using Member = std::pair<std::string, JSONValue>;

    // Literals. Every number is held as a double; a text literal is a string, never a bool.
    JSONValue() noexcept = default; // null
    JSONValue(std::nullptr_t) noexcept {}
    template <typename T>
    requires std::same_as<T, bool> JSONValue(T value) : storage_(value) {}
    template <typename T>
    requires(std::is_arithmetic_v<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
        JSONValue(T value)
        : storage_(static_cast<double>(value)) {}
    JSONValue(const char* text) : storage_(std::string(text)) {}
    JSONValue(std::string text) : storage_(std::move(text)) {}
    JSONValue(std::string_view text) : storage_(std::string(text)) {}
    JSONValue(Array elements) : storage_(std::move(elements)) {}
    JSONValue(Object members) : storage_(std::move(members)) {}

    // A value is a tree owned by its root; destroying a deep one does not recurse per level.
    ~JSONValue();
    JSONValue(const JSONValue&) = default;
    JSONValue(JSONValue&&) noexcept = default;
    JSONValue& operator=(const JSONValue&) = default;
    JSONValue& operator=(JSONValue&&) noexcept = default;

    // JSONValue::array({1, "two", true, nullptr})
    static JSONValue array(std::initializer_list<JSONValue> elements);
    // JSONValue::object({{"a", 1}, {"b", JSONValue::array({})}}); a repeated key keeps the
    // value given last.
    static JSONValue object(std::initializer_list<Member> members);

    // The one accessor style: `as<T>()` points to the payload when this value holds a T and is
    // null for every other case; T is bool, double, std::string, Array or Object. The pointer
    // points into this value, so it is not offered on temporaries (decode<T>() copies out of
    // one instead). `as<bool>()` tests the kind, not the truth: write `*flag` for that.
    //
    //     if (const auto* text = value.as<std::string>()) { use(*text); }
    //     for (const auto& element : *document.as<JSONValue::Array>()) { ... }
    template <typename T>
    requires(std::same_as<T, bool> || std::same_as<T, double> || std::same_as<T, std::string> ||
             std::same_as<T, Array> || std::same_as<T, Object>) const T* as() const& noexcept {
        return std::get_if<T>(&storage_);
    }
    template <typename T> const T* as() const&& = delete;
    // Whether this value holds a T (the same T as for `as`); usable on temporaries.
    template <typename T>
    requires(std::same_as<T, bool> || std::same_as<T, double> || std::same_as<T, std::string> ||
             std::same_as<T, Array> || std::same_as<T, Object>) bool is() const noexcept {
        return std::holds_alternative<T>(storage_);
    }
    bool isNull() const noexcept { return std::holds_alternative<std::nullptr_t>(storage_); }
    // The member under `key` when this is an object that has it; null otherwise.
    const JSONValue* operator[](std::string_view key) const& noexcept;
    const JSONValue* operator[](std::string_view key) const&& = delete;

    // The value's named accessors, for callers that know the kind they expect; `as<T>()` is
    // the same thing for code generic in T. The first two copy into an optional (and so also
    // work on temporaries), the others are `as<T>()` under their own names.
    std::optional<bool> boolValue() const noexcept;
    std::optional<double> numberValue() const noexcept;
    const std::string* stringValue() const& noexcept { return as<std::string>(); }
    const Array* arrayValue() const& noexcept { return as<Array>(); }
    const Object* objectValue() const& noexcept { return as<Object>(); }
    const std::string* stringValue() const&& = delete;
    const Array* arrayValue() const&& = delete;
    const Object* objectValue() const&& = delete;

    // The one JSON document in `text`. Invalid UTF-8 is replaced by U+FFFD rather than
    // refused. Throws JSONParseError for malformed text or nesting deeper than 512 arrays
    // and objects.
    static JSONValue parse(std::string_view text);

    // Members sorted by key, slashes unescaped, invalid UTF-8 replaced, a non-finite number
    // written as 0, a whole number below 9e15 in magnitude as an integer. The pretty form puts
    // each member and element on its own line, indented two spaces per level, with " : "
    // between key and value; the compact form has no whitespace. Never throws; falls back to
    // "null".
    std::string serialized(bool pretty = false) const noexcept;

    template <typename T> static JSONValue from(const T& value) noexcept;

    template <typename T> T decode() const;
    template <typename T> std::optional<T> optionalMember(std::string_view key) const;
    template <typename T> T requiredMember(std::string_view key) const;

    // Same case and equal payload: numbers as doubles (NaN equals nothing, 0 equals -0),
    // texts and keys under Unicode canonical equivalence, arrays in order, objects by key.
    friend bool operator==(const JSONValue& lhs, const JSONValue& rhs);

private:
    template <typename T> static JSONValue encode(const T& value);
    [[noreturn]] static void failDecoding(std::string_view expected, const JSONValue& found);
    static std::optional<Date> decodeDate(const JSONValue& value);
    static std::optional<std::vector<std::uint8_t>> decodeBytes(const JSONValue& value);
    static JSONValue encodeDate(const Date& date);
    static JSONValue encodeBytes(const std::vector<std::uint8_t>& bytes);
    [[noreturn]] static void rethrowForMember(std::string_view key, const JSONDecodingError& error);
    // Moves every non-empty array or object held directly in this value to `into`, leaving
    // this value's own containers holding only scalars and empty containers.
    void detachNestedContainers(std::vector<JSONValue>& into) noexcept;

    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> storage_;
};

namespace json_detail {

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T> struct IsVector : std::false_type {};
template <typename T, typename A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T> struct IsTextMap : std::false_type {};
template <typename T, typename C, typename A>
struct IsTextMap<std::map<std::string, T, C, A>> : std::true_type {};

} // namespace json_detail

template <typename T> JSONValue JSONValue::from(const T& value) noexcept {
    try {
        return encode(value);
    } catch (...) {
        return JSONValue();
    }
}

template <typename T> JSONValue JSONValue::encode(const T& value) {
    if constexpr (std::is_same_v<T, JSONValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return JSONValue(value);
    } else if constexpr (std::is_arithmetic_v<T>) {
        const double number = static_cast<double>(value);
        // Non-finite numbers have no JSON form; 0 keeps the rest of the document intact.
        return JSONValue(std::isfinite(number) ? number : 0.0);
    } else if constexpr (std::is_convertible_v<T, std::string_view>) {
        if constexpr (std::is_pointer_v<T>) {
            if (value == nullptr) {
                return JSONValue();
            }
        }
        return JSONValue(std::string_view(value));
    } else if constexpr (std::is_same_v<T, Date>) {
        return encodeDate(value);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        return encodeBytes(value);
    } else if constexpr (json_detail::IsOptional<T>::value) {
        return value ? encode(*value) : JSONValue();
    } else if constexpr (json_detail::IsVector<T>::value) {
        Array elements;
        elements.reserve(value.size());
        for (const auto& element : value) {
            elements.push_back(encode(element));
        }
        return JSONValue(std::move(elements));
    } else if constexpr (json_detail::IsTextMap<T>::value) {
        Object members;
        for (const auto& [key, member] : value) {
            members.emplace(key, encode(member));
        }
        return JSONValue(std::move(members));
    } else {
        return toJSON(value);
    }
}

template <typename T> T JSONValue::decode() const {
    if constexpr (std::is_same_v<T, JSONValue>) {
        return *this;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (const auto* value = as<bool>()) {
            return *value;
        }
        failDecoding("a boolean", *this);
    } else if constexpr (std::is_floating_point_v<T>) {
        // A double beyond a narrower type's range has no defined conversion.
        const auto* value = as<double>();
        if (value != nullptr && (sizeof(T) >= sizeof(double) || !std::isfinite(*value) ||
                                 std::fabs(*value) <= std::numeric_limits<T>::max())) {
            return static_cast<T>(*value);
        }
        failDecoding("a number in range", *this);
    } else if constexpr (std::is_integral_v<T>) {
        // Whole and within [min, max]; max + 1 is a power of two, so both bounds are exact.
        constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
        constexpr double beyond =
            static_cast<double>(std::uint64_t{1} << (std::numeric_limits<T>::digits - 1)) * 2;
        const auto* value = as<double>();
        if (value != nullptr && *value == std::trunc(*value) && *value >= lowest &&
            *value < beyond) {
            if constexpr (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t)) {
                return static_cast<T>(saturatingInt64(*value));
            } else {
                return static_cast<T>(*value); // checked above: defined
            }
        }
        failDecoding("a whole number in range", *this);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (const auto* value = as<std::string>()) {
            return *value;
        }
        failDecoding("text", *this);
    } else if constexpr (std::is_same_v<T, Date>) {
        if (const auto value = decodeDate(*this)) {
            return *value;
        }
        failDecoding("a date", *this);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        if (auto value = decodeBytes(*this)) {
            return std::move(*value);
        }
        failDecoding("Base64 text", *this);
    } else if constexpr (json_detail::IsOptional<T>::value) {
        if (isNull()) {
            return T();
        }
        return T(decode<typename T::value_type>());
    } else if constexpr (json_detail::IsVector<T>::value) {
        const auto* elements = as<Array>();
        if (elements == nullptr) {
            failDecoding("an array", *this);
        }
        T result;
        result.reserve(elements->size());
        for (const auto& element : *elements) {
            result.push_back(element.template decode<typename T::value_type>());
        }
        return result;
    } else if constexpr (json_detail::IsTextMap<T>::value) {
        const auto* members = as<Object>();
        if (members == nullptr) {
            failDecoding("an object", *this);
        }
        T result;
        for (const auto& [key, member] : *members) {
            try {
                result.emplace(key, member.template decode<typename T::mapped_type>());
            } catch (const JSONDecodingError& error) {
                rethrowForMember(key, error);
            }
        }
        return result;
    } else {
        return fromJSON(*this, std::type_identity<T>{});
    }
}

template <typename T> std::optional<T> JSONValue::optionalMember(std::string_view key) const {
    const JSONValue* member = (*this)[key];
    if (member == nullptr || member->isNull()) {
        return std::nullopt;
    }
    try {
        return member->decode<T>();
    } catch (const JSONDecodingError& error) {
        rethrowForMember(key, error);
    }
}

template <typename T> T JSONValue::requiredMember(std::string_view key) const {
    if (!is<Object>()) {
        failDecoding("an object", *this);
    }
    const JSONValue* member = (*this)[key];
    if (member == nullptr || member->isNull()) {
        throw JSONDecodingError("The member \"" + std::string(key) + "\" is missing.");
    }
    try {
        return member->decode<T>();
    } catch (const JSONDecodingError& error) {
        rethrowForMember(key, error);
    }
}

} // namespace orvane
