/*
 * Checks how the printed or numbered answers of several desktop sources become one ColourScheme,
 * and how that decides between dark and light painting. The parsers are tried first, each on its
 * own source's form, then the stored text of the user's choice and the search in a settings
 * listing. The last test puts the pieces in sequence: firstPreference() reduces the sources to one
 * scheme, and paintsDark() weighs it against the choice and the platform's palette.
 */
#include "OrvaneApp/Desktop/ColourScheme.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvane {
namespace {

constexpr auto none = ColourScheme::noPreference;
constexpr auto dark = ColourScheme::preferDark;
constexpr auto light = ColourScheme::preferLight;

TEST(ColourScheme, EachSourceReadsItsOwnForm) {
    struct Case {
        const char* source;
        std::string printed;
        ColourScheme expected;
    };
    // GNOME's value may come quoted or bare and with a line end, but its case has to match, and a
    // lone quote is no value. A GTK theme is dark when its name ends in "-dark" in any case with
    // something before it: 'Yaru-DARK' is, 'Darkly' and '-dark' are not.
    const Case cases[] = {
        {"gnome", "'prefer-dark'", dark},
        {"gnome", "'prefer-light'\n", light},
        {"gnome", "prefer-dark", dark},
        {"gnome", "'default'", none},
        {"gnome", "'Prefer-Dark'", none},
        {"gnome", "", none},
        {"gnome", "'", none},
        {"gtk", "'Adwaita-dark'", dark},
        {"gtk", "'Yaru-DARK'", dark},
        {"gtk", "Arc-Dark", dark},
        {"gtk", "'Adwaita'", none},
        {"gtk", "'Darkly'", none},
        {"gtk", "'-dark'", none},
        {"gtk", "'HighContrast'", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.printed);
        const ColourScheme read = std::string(c.source) == "gnome"
                                      ? gnomeColourScheme(c.printed)
                                      : gtkThemeColourScheme(c.printed);
        EXPECT_EQ(read, c.expected);
    }
    // A number the portal's setting does not define, here 3, counts as no preference, as 0 does.
    EXPECT_EQ(portalColourScheme(0), none);
    EXPECT_EQ(portalColourScheme(1), dark);
    EXPECT_EQ(portalColourScheme(2), light);
    EXPECT_EQ(portalColourScheme(3), none);
}

TEST(ColourScheme, TheChoiceIsStoredAsItsTextAndAnyOtherTextIsSystem) {
    // Going through all choices makes a newly listed one fail here until its text reads back as
    // itself.
    for (const AppearanceChoice choice : allAppearanceChoices) {
        EXPECT_EQ(appearanceChoiceFrom(storedText(choice)), choice);
    }
    EXPECT_EQ(storedText(AppearanceChoice::dark), "dark");
    // The match is exact: a capital letter or a leading space is enough to fall back to system.
    for (const char* other : {"", "Dark", "auto", " light"}) {
        EXPECT_EQ(appearanceChoiceFrom(other), AppearanceChoice::system) << other;
    }
}

TEST(ColourScheme, ListedValueFindsTheKeyOfAGSettingsListing) {
    // The longer key comes first on purpose: a search that took "color-scheme" as a mere prefix
    // would answer 'x'. The last line has no line end, so the gtk-theme lookup also covers a value
    // that runs to the end of the text.
    const std::string listing = "org.gnome.desktop.interface color-scheme-extra 'x'\n"
                                "org.gnome.desktop.interface color-scheme 'prefer-dark'\n"
                                "org.gnome.desktop.interface gtk-theme 'Adwaita-dark'";
    // The quotes stay on the value; the parsers above accept them.
    EXPECT_EQ(listedValue(listing, "color-scheme"),
              std::optional<std::string_view>("'prefer-dark'"));
    EXPECT_EQ(listedValue(listing, "gtk-theme"), std::optional<std::string_view>("'Adwaita-dark'"));
    // The start of a key is not a key.
    EXPECT_EQ(listedValue(listing, "color"), std::nullopt);
    EXPECT_EQ(listedValue("", "gtk-theme"), std::nullopt);
    EXPECT_EQ(listedValue("gtk-theme", "gtk-theme"), std::nullopt);
}

TEST(ColourScheme, TheSettingThenTheFirstPreferringSourceThenThePlatformDecide) {
    struct Case {
        AppearanceChoice choice;
        ColourScheme portal;
        ColourScheme gnome;
        ColourScheme gtkTheme;
        bool platformDark;
        bool paintsDark;
    };
    const Case cases[] = {
        // The setting names an appearance: nothing else counts.
        {AppearanceChoice::light, dark, dark, dark, true, false},
        {AppearanceChoice::dark, light, light, none, false, true},
        // Under "system" the portal comes first, then GNOME's key, then the GTK theme.
        {AppearanceChoice::system, dark, light, none, false, true},
        {AppearanceChoice::system, light, dark, dark, true, false},
        {AppearanceChoice::system, none, dark, none, false, true},
        {AppearanceChoice::system, none, light, dark, true, false},
        {AppearanceChoice::system, none, none, dark, false, true},
        // No preference anywhere: the platform's own palette (a KDE session's colours).
        {AppearanceChoice::system, none, none, none, true, true},
        {AppearanceChoice::system, none, none, none, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << storedText(c.choice) << " " << static_cast<int>(c.portal) << " "
                     << static_cast<int>(c.gnome) << " " << static_cast<int>(c.gtkTheme) << " "
                     << c.platformDark);
        // The list order is the ranking. For {none, light, dark} the first preference is light, so
        // the result is false even though the platform is dark; only {none, none, none} lets
        // platformDark through.
        EXPECT_EQ(
            paintsDark(c.choice, firstPreference({c.portal, c.gnome, c.gtkTheme}), c.platformDark),
            c.paintsDark);
    }
}

} // namespace
} // namespace orvane
