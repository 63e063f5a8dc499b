/*
 * Checks that the text tables of two daemon enumerations match their enumerators in order and
 * convert back from plain text and from JSON, with one typed test run for each enumeration listed.
 */
#include "OrvaneCharge/Daemon/ChargeControllerKeyState.hpp"
#include "OrvaneCharge/Daemon/ChargeMechanism.hpp"
#include "Support/EnumVocabulary.hpp"

#include <gtest/gtest.h>

namespace orvane {

KESTRIN_VOCABULARY(ChargeControllerKeyState, chargeControllerKeyStateTexts,
                   chargeControllerKeyState, 5, "absent", "usable");
KESTRIN_VOCABULARY(ChargeMechanism, chargeMechanismTexts, chargeMechanism, 4, "inhibit", "none");

#undef KESTRIN_VOCABULARY

namespace {

using testing::Vocabulary;

template <typename Enum> class ChargeTextEnumeration : public ::testing::Test {};
using ChargeTextEnumerations = ::testing::Types<ChargeControllerKeyState, ChargeMechanism>;
// Another enumeration needs both a vocabulary entry above and a place in the type list.
TYPED_TEST_SUITE(ChargeTextEnumeration, ChargeTextEnumerations);

// The daemon writes the values' order into its records, so the tables keep it.
TYPED_TEST(ChargeTextEnumeration, CasesKeepTheirOrderAndRoundTrip) {
    using V = Vocabulary<TypeParam>;
    for (std::size_t index = 0; index < V::texts.size(); ++index) {
        const auto& [value, text] = V::texts[index];
        // The enumerator's number must equal its row, so inserting or moving one without the other
        // fails here.
        EXPECT_EQ(static_cast<std::size_t>(value), index) << text;
        EXPECT_EQ(V::fromText(text), value);
        EXPECT_EQ(JSONValue(text).decode<TypeParam>(), value);
    }
    // Matching is case-sensitive; an unknown text gives nullopt here but throws from JSON.
    EXPECT_EQ(V::fromText("Usable"), std::nullopt);
    EXPECT_THROW((void)JSONValue("no such case").decode<TypeParam>(), JSONDecodingError);
}

} // namespace
} // namespace orvane
