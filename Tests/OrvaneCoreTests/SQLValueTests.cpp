/*
 * Pins down what a database value answers when read as an integer, a double, text or a blob, and
 * when two values are equal. One table lists values beside the answer expected from each view, and
 * a single loop compares them. Numbers convert between the integer and double views, but the text
 * "12" has no numeric view. Equality is stricter and is tested apart: 1 and 1.0 read alike yet
 * differ.
 */
#include "OrvaneCore/Database/SQLValue.hpp"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

// An empty optional in a view column means the view must be absent. That differs from a present
// but empty payload: the empty blob row expects a blob of zero bytes, the null rows expect no blob
// at all.
struct ViewCase {
    const char* name;
    SQLValue value;
    std::optional<std::int64_t> intView;
    std::optional<double> doubleView;
    std::optional<std::string> textView;
    std::optional<SQLValue::Blob> blobView;
    bool isNull;
};

TEST(SQLValue, ViewsGiveOnlyTheirOwnCasesAndNumericConversions) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Out-of-range numbers are clamped in the integer view, so 1e300 gives int64Max while its
    // double view stays 1e300. A uint64 is clamped already when stored: its double view is that of
    // int64Max, not of the larger original.
    const ViewCase cases[] = {
        {"int", SQLValue(42), 42, 42.0, {}, {}, false},
        {"double 2.9 truncates", SQLValue(2.9), 2, 2.9, {}, {}, false},
        {"double -2.9 truncates", SQLValue(-2.9), -2, -2.9, {}, {}, false},
        {"uint64 max saturates",
         SQLValue(std::numeric_limits<std::uint64_t>::max()),
         int64Max,
         static_cast<double>(int64Max),
         {},
         {},
         false},
        {"uint64 exactly int64 max",
         SQLValue(static_cast<std::uint64_t>(int64Max)),
         int64Max,
         static_cast<double>(int64Max),
         {},
         {},
         false},
        {"int64 min", SQLValue(int64Min), int64Min, static_cast<double>(int64Min), {}, {}, false},
        {"double above range", SQLValue(1e300), int64Max, 1e300, {}, {}, false},
        {"double -inf", SQLValue(-infinity), int64Min, -infinity, {}, {}, false},
        {"bool", SQLValue(true), 1, 1.0, {}, {}, false},
        {"text", SQLValue("12"), {}, {}, "12", {}, false},
        {"empty blob", SQLValue(SQLValue::Blob{}), {}, {}, {}, SQLValue::Blob{}, false},
        {"blob", SQLValue(SQLValue::Blob{1, 2}), {}, {}, {}, SQLValue::Blob{1, 2}, false},
        {"nullptr", SQLValue(nullptr), {}, {}, {}, {}, true},
        {"nullopt", SQLValue(std::nullopt), {}, {}, {}, {}, true},
        {"absent text", SQLValue(std::optional<std::string>()), {}, {}, {}, {}, true},
        {"present text", SQLValue(std::optional<std::string>("x")), {}, {}, "x", {}, false},
        {"absent double", SQLValue(std::optional<double>()), {}, {}, {}, {}, true},
        {"present double", SQLValue(std::optional<double>(0.5)), 0, 0.5, {}, {}, false},
        {"date", SQLValue(Date(1700000000.25)), 1700000000, 1700000000.25, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.intValue(), c.intView);
        EXPECT_EQ(c.value.doubleValue(), c.doubleView);
        EXPECT_EQ(c.value.textValue(), c.textView);
        EXPECT_EQ(c.value.blobValue(), c.blobView);
        EXPECT_EQ(c.value.isNull(), c.isNull);
    }
    // Kept out of the table because NaN is unequal to itself, so the doubleValue comparison in the
    // loop could not succeed.
    EXPECT_EQ(SQLValue(std::nan("")).intValue(), 0);
}

TEST(SQLValue, EqualityNeedsTheSameCaseAndPayload) {
    EXPECT_NE(SQLValue(1), SQLValue(1.0));
    EXPECT_NE(SQLValue("1"), SQLValue(1));
    EXPECT_NE(SQLValue(SQLValue::Blob{}), SQLValue(nullptr));
    EXPECT_NE(SQLValue(""), SQLValue(SQLValue::Blob{}));
    // Double payloads compare by floating-point rules: two NaNs differ, while 0.0 and -0.0 are
    // equal.
    EXPECT_NE(SQLValue(std::nan("")), SQLValue(std::nan("")));
    EXPECT_NE(SQLValue(SQLValue::Blob{1, 2}), SQLValue(SQLValue::Blob{1, 3}));
    EXPECT_EQ(SQLValue(SQLValue::Blob{1, 2}), SQLValue(SQLValue::Blob{1, 2}));
    EXPECT_EQ(SQLValue(0.0), SQLValue(-0.0));
    EXPECT_EQ(SQLValue(nullptr), SQLValue());
    // The width and signedness of the source integer leave no trace in the stored case.
    EXPECT_EQ(SQLValue(std::uint8_t{7}), SQLValue(std::int64_t{7}));
}

} // namespace
} // namespace orvane
