/*
 * Checks colours and fonts against values written out here by hand, so a changed token fails until
 * the table is changed with it. The colour tests resolve a token for light or dark and pass the
 * result to one shared comparison of colour and opacity. The widget test goes through palettes
 * instead, where the appearance comes from the widget or is inherited from its parent. The font
 * tests separate whole pixel sizes from fractional ones, which are stored in points.
 */
#include "OrvaneApp/Design/Theme.hpp"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace orvane::design {
namespace {

// One row of expectations. The opacity stands apart from the six-digit colour, as it does in the
// arguments of dynamicColour.
struct TokenCase {
    const char* name;
    std::uint32_t light;
    double lightAlpha;
    std::uint32_t dark;
    double darkAlpha;
};

// The token table as the design gives it.
constexpr TokenCase tokenCases[] = {
    {"canvasVeil", 0xECEFF4, 0.66, 0x1E2227, 0.74},
    {"glass", 0xFFFFFF, 0.58, 0xFFFFFF, 0.055},
    {"glassStrong", 0xFFFFFF, 0.70, 0xFFFFFF, 0.075},
    {"rimLight", 0xFFFFFF, 0.95, 0xFFFFFF, 0.26},
    {"rimFade", 0xFFFFFF, 0.28, 0xFFFFFF, 0.03},
    {"glassOutline", 0x0A1A33, 0.08, 0x000000, 0.45},
    {"sheen", 0xFFFFFF, 0.45, 0xFFFFFF, 0.06},
    {"selection", 0xFFFFFF, 0.92, 0xFFFFFF, 0.13},
    {"raised", 0xFFFFFF, 0.78, 0xFFFFFF, 0.09},
    {"well", 0x0A1A33, 0.05, 0xFFFFFF, 0.06},
    {"edge", 0x0A1A33, 0.10, 0xFFFFFF, 0.11},
    {"hairline", 0x0A1A33, 0.07, 0xFFFFFF, 0.07},
    {"ink", 0x15181D, 1, 0xF2F4F7, 1},
    {"inkSecondary", 0x585F6A, 1, 0xA7AEB8, 1},
    {"inkTertiary", 0x868D97, 1, 0x79808A, 1},
    {"signal", 0x5552D9, 1, 0x8784FF, 1},
    {"signalDeep", 0x3F3CC4, 1, 0x6B67F0, 1},
    {"signalSoft", 0x5552D9, 0.12, 0x8784FF, 0.18},
    {"onSignal", 0xFFFFFF, 1, 0xFFFFFF, 1},
    {"good", 0x1C9A60, 1, 0x4FD592, 1},
    {"info", 0x1F7FD1, 1, 0x5DB9FF, 1},
    {"warn", 0xC07600, 1, 0xF5B83D, 1},
    {"bad", 0xD63939, 1, 0xFF6A6A, 1},
    {"keyTop", 0xFFFFFF, 1, 0x3A3F47, 1},
    {"keyBottom", 0xE9ECF1, 1, 0x2B3037, 1},
    {"keyLip", 0xC9CED7, 1, 0x15181C, 1},
    {"seriesOther", 0x8A8C90, 1, 0x74767A, 1},
};

// QColor::rgb() carries alpha in its top byte, so the mask leaves only red, green and blue. The
// opacity tolerance is finer than an 8-bit step: 0.58 rounded to 148/255 is 0.5804, which is 4e-4
// off and would fail.
void expectColour(const QColor& actual, std::uint32_t rgb, double alpha, const std::string& what) {
    EXPECT_EQ(actual.rgb() & 0xFFFFFFu, rgb) << what;
    EXPECT_NEAR(actual.alphaF(), alpha, 1e-4) << what;
}

TEST(Theme, EveryTokenResolvesToItsLightAndDarkValue) {
    // Both tables are read with one index, so a difference in length has to stop the test before
    // the loop.
    ASSERT_EQ(std::size(tokenCases), allColourTokens.size());
    for (std::size_t index = 0; index < allColourTokens.size(); ++index) {
        const TokenCase& expected = tokenCases[index];
        const NamedColour& token = allColourTokens[index];
        // Rows are matched by position, so a token added or moved in one table needs the same
        // change in the other. Stopping at the first wrong name avoids a run of misleading colour
        // failures.
        ASSERT_STREQ(token.name, expected.name);
        expectColour(token.colour.resolve(Appearance::light), expected.light, expected.lightAlpha,
                     std::string(expected.name) + " light");
        expectColour(token.colour.resolve(Appearance::dark), expected.dark, expected.darkAlpha,
                     std::string(expected.name) + " dark");
    }
}

TEST(Theme, SeriesPaletteHasSevenOpaqueColoursInOrder) {
    constexpr std::uint32_t light[] = {0x2A78D6, 0xEB6834, 0x1BAF7A, 0xEDA100,
                                       0xE87BA4, 0x008300, 0x6250D6};
    constexpr std::uint32_t dark[] = {0x3987E5, 0xD95926, 0x199E70, 0xC98500,
                                      0xD55181, 0x0CA30C, 0x9085E9};
    ASSERT_EQ(Theme::series.size(), 7u);
    for (std::size_t index = 0; index < 7; ++index) {
        const std::string what = "series " + std::to_string(index);
        expectColour(Theme::series[index].resolve(Appearance::light), light[index], 1, what);
        expectColour(Theme::series[index].resolve(Appearance::dark), dark[index], 1, what);
    }
}

// 0xFF5552D9 must act as 0x5552D9, with its opacity taken from the separate argument, 0.5. The
// static_assert also requires that building and comparing colours work at compile time.
TEST(Theme, TopByteOfAColourValueIsIgnored) {
    constexpr DynamicColour withTopByte = dynamicColour(0xFF5552D9, 0x7F8784FF, 0.5, 0.25);
    static_assert(withTopByte == dynamicColour(0x5552D9, 0x8784FF, 0.5, 0.25));
    expectColour(withTopByte.resolve(Appearance::light), 0x5552D9, 0.5, "light");
    expectColour(withTopByte.resolve(Appearance::dark), 0x8784FF, 0.25, "dark");
}

TEST(Theme, WidgetsResolveTokensForTheAppearanceOfTheirPalette) {
    QWidget window;
    window.setPalette(paletteFor(Appearance::light));
    QWidget* forcedDark = new QWidget(&window);
    forcedDark->setPalette(paletteFor(Appearance::dark));
    QWidget* forcedLightInside = new QWidget(forcedDark);
    forcedLightInside->setPalette(paletteFor(Appearance::light));
    // No palette is set here, so this widget must follow forcedDark, its parent, and not the light
    // window further up.
    QWidget* inheritsDark = new QWidget(forcedDark);

    EXPECT_EQ(appearance(window), Appearance::light);
    EXPECT_EQ(appearance(*forcedDark), Appearance::dark);
    EXPECT_EQ(appearance(*inheritsDark), Appearance::dark);
    EXPECT_EQ(appearance(*forcedLightInside), Appearance::light);
    EXPECT_EQ(Theme::ink.resolve(*inheritsDark), Theme::ink.resolve(Appearance::dark));
    EXPECT_EQ(Theme::ink.resolve(window), Theme::ink.resolve(Appearance::light));

    // Switching the window's appearance changes what the same token resolves to.
    window.setPalette(paletteFor(Appearance::dark));
    EXPECT_EQ(Theme::ink.resolve(window), Theme::ink.resolve(Appearance::dark));
    // White is the value of onSignal in both appearances, so the light value still matches
    // although the window is now dark.
    EXPECT_EQ(Theme::onSignal.resolve(window), Theme::onSignal.resolve(Appearance::light));
}

TEST(Theme, OpacityMultipliesATokensOwnOpacity) {
    // The warn token is opaque, so 1 × 0.09 stays 0.09; glass has 0.58 of its own, and 0.58 × 0.5
    // gives 0.29.
    EXPECT_NEAR(withOpacity(Theme::warn.resolve(Appearance::light), 0.09).alphaF(), 0.09, 1e-3);
    EXPECT_NEAR(withOpacity(Theme::glass.resolve(Appearance::light), 0.5).alphaF(), 0.29, 1e-3);
}

struct FontCase {
    FontToken token;
    int pixelSize;
    QFont::Weight weight;
};

TEST(Theme, FontTokensAreDejaVuSansAtTheirPixelSizes) {
    constexpr FontCase cases[] = {
        {FontToken::eyebrow, 12, QFont::DemiBold},    {FontToken::title, 26, QFont::DemiBold},
        {FontToken::panelTitle, 13, QFont::DemiBold}, {FontToken::micro, 11, QFont::Normal},
        {FontToken::body13, 13, QFont::Normal},
    };
    for (const FontCase& expected : cases) {
        const QFont font = tokenFont(expected.token);
        // QFont::pixelSize() is -1 for a font sized in points, so this also proves that whole
        // sizes are set in pixels.
        EXPECT_EQ(font.pixelSize(), expected.pixelSize);
        EXPECT_EQ(font.weight(), expected.weight);
        // The font is installed (fonts-dejavu-core), not a fallback.
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
    }
}

TEST(Theme, FractionalSizesKeepTheirFraction) {
    // Fractions go through points at 96 logical pixels per inch, the resolution the offscreen
    // screen and the renders use.
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96);
    // A point is 1/72 inch, so at 96 pixels per inch the factor is 72/96 = 0.75, and 13.5 pixels
    // become 10.125 points.
    EXPECT_DOUBLE_EQ(uiFont(13.5).pointSizeF(), 13.5 * 0.75);
    EXPECT_EQ(uiFont(12).pixelSize(), 12);
}

} // namespace
} // namespace orvane::design
