#pragma once
// The one rule by which list screens filter rows with the text of a search field: every word of
// the query occurs somewhere in the row's fields, ignoring case and diacritics.

#include <QString>
#include <initializer_list>
#include <optional>
#include <span>

namespace orvane::design {

struct ListSearch {
    ListSearch() = delete;

    // True for a blank query. The present fields are joined with one space, so a word never
    // matches across two fields; absent fields are skipped. May be called from any thread.
    static bool matches(const QString& query, std::span<const std::optional<QString>> fields);
    static bool matches(const QString& query, std::initializer_list<std::optional<QString>> fields);

    // The form both sides are compared in: decomposed, combining marks dropped, case-folded.
    static QString folded(const QString& text);
};

} // namespace orvane::design
