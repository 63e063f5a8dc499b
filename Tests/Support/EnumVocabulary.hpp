#pragma once
// What each enumeration with text raw values offers its vocabulary tests: its table, the
// lookup from text, the size of its list of all cases and that list's first and last texts.
// KESTRIN_VOCABULARY states them for one enumeration, at the scope of namespace orvane.

#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::testing {

template <typename Enum> struct Vocabulary;

} // namespace orvane::testing

#define KESTRIN_VOCABULARY(Enum, table, lookup, count, first, last)                                \
    template <> struct testing::Vocabulary<Enum> {                                                 \
        static constexpr const auto& texts = table;                                                \
        static std::optional<Enum> fromText(std::string_view text) { return lookup(text); }        \
        static constexpr std::size_t size = count;                                                 \
        static constexpr std::string_view firstText = first;                                       \
        static constexpr std::string_view lastText = last;                                         \
    }
