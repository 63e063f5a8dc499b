#include "OrvaneCharge/Daemon/ChargeControllerKeyState.hpp"
#include "OrvaneCharge/Daemon/ChargeMechanism.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Each text enumeration of the charge daemon with its table and lookup.
template <typename Enum> struct Vocabulary;
template <> struct Vocabulary<ChargeControllerKeyState> {
    static constexpr const auto& texts = chargeControllerKeyStateTexts;
    static std::optional<ChargeControllerKeyState> find(std::string_view text) {
        return chargeControllerKeyState(text);
    }
};
template <> struct Vocabulary<ChargeMechanism> {
    static constexpr const auto& texts = chargeMechanismTexts;
    static std::optional<ChargeMechanism> find(std::string_view text) {
        return chargeMechanism(text);
    }
};

template <typename Enum> class ChargeTextEnumeration : public ::testing::Test {};
using ChargeTextEnumerations = ::testing::Types<ChargeControllerKeyState, ChargeMechanism>;
TYPED_TEST_SUITE(ChargeTextEnumeration, ChargeTextEnumerations);

// The daemon writes the values' order into its records, so the tables keep it.
TYPED_TEST(ChargeTextEnumeration, CasesKeepTheirOrderAndRoundTrip) {
    using V = Vocabulary<TypeParam>;
    for (std::size_t index = 0; index < V::texts.size(); ++index) {
        const auto& [value, text] = V::texts[index];
        EXPECT_EQ(static_cast<std::size_t>(value), index) << text;
        EXPECT_EQ(V::find(text), value);
        EXPECT_EQ(JSONValue(text).decode<TypeParam>(), value);
    }
    EXPECT_EQ(V::find("Usable"), std::nullopt);
    EXPECT_THROW((void)JSONValue("no such case").decode<TypeParam>(), JSONDecodingError);
}

} // namespace
} // namespace orvane
