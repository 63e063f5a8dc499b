#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The one way an enumeration without payloads maps to and from its raw text: a table of
// (case, text) pairs in the enumeration's case order, which is also its list of all cases.
namespace orvane::EnumText {

template <typename Enum, std::size_t Count>
using Table = std::array<std::pair<Enum, std::string_view>, Count>;

// The raw text of `value`; every case is in its table, so this finds one.
template <typename Enum, std::size_t Count>
constexpr std::string_view text(const Table<Enum, Count>& table, Enum value) {
    for (const auto& [candidate, name] : table) {
        if (candidate == value) {
            return name;
        }
    }
    return {};
}

// The case whose text equals `text` exactly (letter case included); none otherwise.
template <typename Enum, std::size_t Count>
constexpr std::optional<Enum> find(const Table<Enum, Count>& table, std::string_view text) {
    for (const auto& [candidate, name] : table) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The cases alone, in table order.
template <typename Enum, std::size_t Count>
constexpr std::array<Enum, Count> cases(const Table<Enum, Count>& table) {
    std::array<Enum, Count> result{};
    for (std::size_t index = 0; index < Count; ++index) {
        result[index] = table[index].first;
    }
    return result;
}

// The one sentence for a raw value that names no case of an enumeration, texts and numbers
// alike: `shown` is the value as written in the document (a text in quotes), `typeName` the
// enumeration in words ("risk level").
inline JSONDecodingError unknownCase(std::string_view shown, std::string_view typeName) {
    return JSONDecodingError(std::string(shown) + " is not a valid " + std::string(typeName) + ".");
}

// Reads a case from a JSON string; anything else, or a text that names no case, fails with
// JSONDecodingError naming `typeName`.
template <typename Enum, std::size_t Count>
Enum decode(const Table<Enum, Count>& table, const JSONValue& value, std::string_view typeName) {
    const auto raw = value.decode<std::string>();
    if (const auto found = find(table, raw)) {
        return *found;
    }
    throw unknownCase("\"" + raw + "\"", typeName);
}

} // namespace orvane::EnumText
