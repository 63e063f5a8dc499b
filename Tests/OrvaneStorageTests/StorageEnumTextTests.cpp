/*
 * Holds the text forms of six storage enums to one contract, with the same two typed tests run for
 * each enum. The vocabulary lines tie an enum to its table of texts, its reader from text, and the
 * count and end texts expected of it. The tests reach these through `Vocabulary<TypeParam>`, so an
 * enum needs both a vocabulary line and a place in the type list.
 */
#include "OrvaneStorage/Index/ItemSort.hpp"
#include "OrvaneStorage/Model/ReclaimCertainty.hpp"
#include "OrvaneStorage/Model/ScanKind.hpp"
#include "OrvaneStorage/Scanner/ScanBackend.hpp"
#include "OrvaneStorage/Uninstall/Uninstaller.hpp"
#include "OrvaneStorage/Verdicts/ModelDecision.hpp"
#include "Support/EnumVocabulary.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace orvane {

KESTRIN_VOCABULARY(ScanKind, scanKindTexts, scanKind, 6, "quick", "custom");
KESTRIN_VOCABULARY(ScanBackend, scanBackendTexts, scanBackend, 2, "getattrlistbulk",
                   "readdir+fstatat");
KESTRIN_VOCABULARY(ReclaimCertainty, reclaimCertaintyTexts, reclaimCertainty, 3, "exact",
                   "unknown");
KESTRIN_VOCABULARY(ItemSort, itemSortTexts, itemSort, 5, "allocated", "files");
KESTRIN_VOCABULARY(ModelDecision, modelDecisionTexts, modelDecision, 3, "remove", "keep");
KESTRIN_VOCABULARY(Uninstaller::QuarantineChoice, Uninstaller::quarantineChoiceTexts,
                   Uninstaller::quarantineChoice, 2, "restore", "delete");

#undef KESTRIN_VOCABULARY

namespace {

using testing::Vocabulary;

template <typename Enum> class StorageTextEnumeration : public ::testing::Test {};

using StorageTextEnumerations = ::testing::Types<ScanKind, ScanBackend, ReclaimCertainty, ItemSort,
                                                 ModelDecision, Uninstaller::QuarantineChoice>;
TYPED_TEST_SUITE(StorageTextEnumeration, StorageTextEnumerations);

TYPED_TEST(StorageTextEnumeration, EveryCaseRoundTripsThroughItsTextAndJSON) {
    using V = Vocabulary<TypeParam>;
    // Stops the test on a wrong count, so `front()` and `back()` below never run on an empty
    // table.
    ASSERT_EQ(V::texts.size(), V::size);
    EXPECT_EQ(rawValue(V::texts.front().first), V::firstText);
    EXPECT_EQ(rawValue(V::texts.back().first), V::lastText);
    std::set<std::string_view> seen;
    for (std::size_t index = 0; index < V::texts.size(); ++index) {
        const auto& [value, text] = V::texts[index];
        SCOPED_TRACE(std::string(text));
        EXPECT_TRUE(seen.insert(text).second) << "text repeats";
        // A case's numeric value must equal its place in the table, so reordering either the enum
        // or the table alone fails here.
        EXPECT_EQ(static_cast<std::size_t>(value), index) << "declaration order";
        EXPECT_EQ(rawValue(value), text);
        EXPECT_EQ(V::fromText(text), value);
        EXPECT_EQ(JSONValue::from(value), JSONValue(text));
        EXPECT_EQ(JSONValue(text).decode<TypeParam>(), value);
    }
}

TYPED_TEST(StorageTextEnumeration, OtherTextsNameNoCaseAndFailWithOneSentence) {
    using V = Vocabulary<TypeParam>;
    for (const auto& [value, text] : V::texts) {
        std::string upper(text);
        // `toupper` is undefined for negative values, hence the cast to unsigned char first.
        // "quick" becomes "Quick", which must not be read as "quick".
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        EXPECT_EQ(V::fromText(upper), std::nullopt) << upper;
        EXPECT_EQ(V::fromText(std::string(text) + " "), std::nullopt) << text;
    }
    EXPECT_EQ(V::fromText(""), std::nullopt);
    try {
        (void)JSONValue("no such case").decode<TypeParam>();
        // Reached only if decoding returns; without it a missing exception would pass unnoticed.
        ADD_FAILURE() << "an unknown text was read";
    } catch (const JSONDecodingError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("\"no such case\" is not a valid ", 0), 0U)
            << error.what();
    }
    // 1 is the numeric value of a case in each of these enums, yet a JSON number must still be
    // refused.
    EXPECT_THROW((void)JSONValue(1).decode<TypeParam>(), JSONDecodingError);
}

} // namespace
} // namespace orvane
