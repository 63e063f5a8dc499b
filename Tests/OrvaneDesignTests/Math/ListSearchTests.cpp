/*
 * Runs a table of queries and field lists through one matcher and compares the yes or no answer.
 */
#include "OrvaneApp/Design/Math/ListSearch.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace orvane::design {
namespace {

TEST(ListSearch, EveryWordMustOccurIgnoringCaseAndDiacritics) {
    struct Case {
        const char* query;
        std::vector<std::optional<QString>> fields;
        bool expected;
    };
    const std::optional<QString> absent;
    // A query is split at whitespace, the no-break space included, and each word may be found in a
    // different field. One word may not span two fields, so "ab" fails on "a" and "b". A query
    // without words matches even an empty list of fields, while absent fields match no word.
    const Case cases[] = {
        {"", {QStringLiteral("anything")}, true},
        {"  \t\n", {absent, absent}, true},
        {"", {}, true},
        {"foo bar", {QStringLiteral("Bar"), QStringLiteral("food")}, true},
        {"foo bar", {QStringLiteral("foo")}, false},
        {"bar   foo", {QStringLiteral("foobar")}, true},
        {"ABC", {QStringLiteral("xabcx")}, true},
        {"cafe", {QStringLiteral("Café")}, true},
        {"resume", {QStringLiteral("Résumé.pdf")}, true},
        {"CAFÉ", {QStringLiteral("cafe")}, true},
        {"ab", {QStringLiteral("a"), QStringLiteral("b")}, false},
        {"a b", {QStringLiteral("a"), absent, QStringLiteral("b")}, true},
        {"x", {absent, absent}, false},
        {"a\u00a0b", {QStringLiteral("b a")}, true},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(ListSearch::matches(QString::fromUtf8(testCase.query),
                                      std::span<const std::optional<QString>>(testCase.fields)),
                  testCase.expected)
            << testCase.query;
    }
}

} // namespace
} // namespace orvane::design
