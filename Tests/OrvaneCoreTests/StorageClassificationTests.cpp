/*
 * Fixes the numbers, labels, ordering and JSON form of risk levels, the deletion rules attached to
 * data categories, and the ranking of confidence values. The risk numbers are also their stored
 * JSON form, so renumbering a level would change the meaning of existing data. For categories, the
 * tests walk the full list and tie its order to the deletion rule, which makes the position of a
 * new category matter.
 */
#include "OrvaneCore/Records/Confidence.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Records/RiskLevel.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace orvane {
namespace {

TEST(RiskLevel, RawValuesLabelsAndOrder) {
    struct Case {
        RiskLevel level;
        std::int64_t raw;
        std::string_view label;
    };
    // The rows must stand in the order of allRiskLevels, since the loop compares the two by index.
    const Case cases[] = {
        {RiskLevel::safe, 0, "Safe"},
        {RiskLevel::low, 1, "Low risk"},
        {RiskLevel::medium, 2, "Review"},
        {RiskLevel::high, 3, "High risk"},
        {RiskLevel::protected_, 4, "Protected"},
    };
    // Stops the test on a size mismatch, because the loop would otherwise index past the end of
    // the shorter list.
    ASSERT_EQ(std::size(cases), allRiskLevels.size());
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(std::string(c.label));
        EXPECT_EQ(allRiskLevels[index], c.level);
        EXPECT_EQ(rawValue(c.level), c.raw);
        EXPECT_EQ(riskLevel(c.raw), c.level);
        EXPECT_EQ(label(c.level), c.label);
        if (index > 0) {
            const auto lower = cases[index - 1].level;
            EXPECT_LT(lower, c.level);
            EXPECT_LE(lower, c.level);
            EXPECT_GT(c.level, lower);
            EXPECT_GE(c.level, c.level);
        }
    }
    // The numbers run from 0 to 4; the neighbours on both sides give an empty optional, not the
    // nearest level.
    EXPECT_FALSE(riskLevel(-1));
    EXPECT_FALSE(riskLevel(5));
}

TEST(RiskLevel, JSONFormIsTheIntegerAlone) {
    EXPECT_EQ(JSONValue::from(RiskLevel::protected_).serialized(), "4");
    EXPECT_EQ(JSONValue::from(RiskLevel::safe).serialized(), "0");
    EXPECT_EQ(JSONValue::parse("4").decode<RiskLevel>(), RiskLevel::protected_);
    // A number with a zero fraction counts as an integer, while 2.5 below is refused.
    EXPECT_EQ(JSONValue::parse("4.0").decode<RiskLevel>(), RiskLevel::protected_);
    // Nothing is coerced: a digit in quotes, a level's name and the boolean true all throw, and so
    // do numbers outside the range.
    for (const char* text : {"\"4\"", "5", "-1", "2.5", "\"medium\"", "null", "true", "1e300"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(JSONValue::parse(text).decode<RiskLevel>(), JSONDecodingError);
    }
}

TEST(DataCategory, OwnDataAndNeverAutoDeletableSets) {
    const std::set<DataCategory> ownData{
        DataCategory::backup,      DataCategory::userDocument,        DataCategory::media,
        DataCategory::repository,  DataCategory::conversationHistory, DataCategory::agentState,
        DataCategory::credentials, DataCategory::projectState,
    };
    std::size_t neverAutoDeletable = 0;
    bool reachedBackup = false;
    for (const auto category : allDataCategories) {
        SCOPED_TRACE(std::string(rawValue(category)));
        // Stays true once backup has been met. The categories before backup may be deleted
        // automatically, and backup with all that follow it may not.
        reachedBackup = reachedBackup || category == DataCategory::backup;
        EXPECT_EQ(isUsersOwnData(category), ownData.contains(category));
        EXPECT_EQ(isNeverAutoDeletable(category), reachedBackup);
        neverAutoDeletable += isNeverAutoDeletable(category) ? 1 : 0;
        // The user's own data is never removed automatically.
        if (isUsersOwnData(category)) {
            EXPECT_TRUE(isNeverAutoDeletable(category));
        }
    }
    // The eight categories of the user's own data plus eight others, database and unknown among
    // them.
    EXPECT_EQ(neverAutoDeletable, 16u);
    EXPECT_FALSE(isUsersOwnData(DataCategory::installer));
    EXPECT_FALSE(isNeverAutoDeletable(DataCategory::installer));
    EXPECT_TRUE(isNeverAutoDeletable(DataCategory::database));
    EXPECT_FALSE(isUsersOwnData(DataCategory::database));
    EXPECT_TRUE(isNeverAutoDeletable(DataCategory::unknown));
    EXPECT_FALSE(isUsersOwnData(DataCategory::unknown));
}

TEST(Confidence, OrderValuesCompare) {
    // The relational operators below must agree with these ranks.
    EXPECT_EQ(orderValue(Confidence::low), 0);
    EXPECT_EQ(orderValue(Confidence::medium), 1);
    EXPECT_EQ(orderValue(Confidence::high), 2);
    EXPECT_GT(Confidence::high, Confidence::medium);
    EXPECT_LE(Confidence::low, Confidence::low);
    EXPECT_LT(Confidence::low, Confidence::high);
    EXPECT_GE(Confidence::medium, Confidence::low);
}

} // namespace
} // namespace orvane
