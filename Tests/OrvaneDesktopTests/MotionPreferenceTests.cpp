/*
 * Checks two steps towards deciding on reduced motion: reading a setting from printed text or a
 * settings file, and combining an on/off switch with a duration factor. The readers return an
 * empty optional for text they can't use, and the combining function accepts empties, so an
 * unreadable source counts as not stated. Each test walks its own examples and shares nothing with
 * the other.
 */
#include "OrvaneApp/Desktop/MotionPreference.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvane {
namespace {

TEST(MotionPreference, AnimationsOffOrAnInstantFactorReduceMotion) {
    const struct {
        std::optional<bool> enabled;
        std::optional<double> factor;
        bool reduces;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {true, std::nullopt, false},
        {false, std::nullopt, true},
        {std::nullopt, 0.0, true},
        {std::nullopt, 0.5, false},
        {std::nullopt, 4.0, false},
        {true, 0.0, true},
        {false, 1.0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reducesMotion(c.enabled, c.factor), c.reduces)
            << c.enabled.value_or(-1) << " " << c.factor.value_or(-1);
    }
}

TEST(MotionPreference, PrintedBooleansAndKdeGlobalsAreRead) {
    EXPECT_EQ(printedBoolean("true"), true);
    EXPECT_EQ(printedBoolean("false\n"), false);
    // Quotes make the word unreadable, whereas the trailing newline above is accepted.
    EXPECT_EQ(printedBoolean("'false'"), std::nullopt);
    EXPECT_EQ(printedBoolean(""), std::nullopt);

    const struct {
        std::string text;
        std::optional<double> factor;
    } files[] = {
        {"[KDE]\nAnimationDurationFactor=0\n", 0.0},
        {"[General]\nColorScheme=BreezeDark\n\n[KDE]\nLookAndFeelPackage=x\n"
         "AnimationDurationFactor = 0.5\n",
         0.5},
        // The same key in another group is not KDE's.
        {"[KWin]\nAnimationDurationFactor=0\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=slow\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactorX=0\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=nan\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& file : files) {
        EXPECT_EQ(kdeAnimationDurationFactor(file.text), file.factor) << file.text;
    }
}

} // namespace
} // namespace orvane
