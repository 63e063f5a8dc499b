/*
 * Resolves colour tokens to concrete colours and builds the palettes and fonts that go with them.
 * The palette carries the appearance: paletteFor writes a window colour, appearanceOf reads light
 * or dark back from that colour, and a token resolved for a widget follows the answer. No separate
 * appearance flag is stored, so a widget's window colour decides how the tokens painted on it
 * look.
 */
#include "OrvaneApp/Design/Theme.hpp"

#include <QPalette>
#include <QWidget>
#include <cmath>

namespace orvane::design {

namespace {

QColor fromRGB(std::uint32_t rgb, double alpha) {
    // Each shift and mask picks one byte: 0x5552D9 gives red 85, green 82 and blue 217. Bits above
    // the lower 24 are dropped.
    QColor colour(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// The logical resolution fonts are measured against: Qt turns points into pixels at the paint
// device's resolution, and the design system's sizes are pixels at 96 per inch.
constexpr double pointsPerPixel = 72.0 / 96.0;

} // namespace

QColor DynamicColour::resolve(Appearance appearance) const {
    return appearance == Appearance::dark ? fromRGB(dark, darkAlpha) : fromRGB(light, lightAlpha);
}

QColor DynamicColour::resolve(const QWidget& widget) const {
    return resolve(design::appearance(widget));
}

// Holds the single-colour tokens, without the plain colours and the chart series. A new token
// needs a row here and a larger count in both the header and this definition; a count above the
// number of rows would leave entries with a null name.
const std::array<NamedColour, 27> allColourTokens{{
    {"canvasVeil", Theme::canvasVeil},
    {"glass", Theme::glass},
    {"glassStrong", Theme::glassStrong},
    {"rimLight", Theme::rimLight},
    {"rimFade", Theme::rimFade},
    {"glassOutline", Theme::glassOutline},
    {"sheen", Theme::sheen},
    {"selection", Theme::selection},
    {"raised", Theme::raised},
    {"well", Theme::well},
    {"edge", Theme::edge},
    {"hairline", Theme::hairline},
    {"ink", Theme::ink},
    {"inkSecondary", Theme::inkSecondary},
    {"inkTertiary", Theme::inkTertiary},
    {"signal", Theme::signal},
    {"signalDeep", Theme::signalDeep},
    {"signalSoft", Theme::signalSoft},
    {"onSignal", Theme::onSignal},
    {"good", Theme::good},
    {"info", Theme::info},
    {"warn", Theme::warn},
    {"bad", Theme::bad},
    {"keyTop", Theme::keyTop},
    {"keyBottom", Theme::keyBottom},
    {"keyLip", Theme::keyLip},
    {"seriesOther", Theme::seriesOther},
}};

Appearance appearanceOf(const QPalette& palette) {
    // Lightness is the mean of the largest and smallest channel, from 0 to 255. The windows
    // paletteFor builds come out near 34 for dark and 240 for light, well clear of the limit; a
    // new canvasVeil value must stay on its own side of 128, or the tokens would resolve to the
    // wrong appearance.
    return palette.color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
}

Appearance appearance(const QWidget& widget) {
    return appearanceOf(widget.palette());
}

QPalette paletteFor(Appearance appearance) {
    const auto colour = [appearance](const DynamicColour& token) {
        return token.resolve(appearance);
    };
    // Controls sit on the veil's own colour, opaque: nothing shows through a Qt window here.
    QColor window = colour(Theme::canvasVeil);
    window.setAlphaF(1);
    // Blends the translucent raised colour over the window by hand, so that the controls get an
    // opaque colour. In the dark appearance red is 255 * 0.09 + 30 * 0.91, about 50.
    const QColor raisedOnWindow = [&] {
        const QColor raised = colour(Theme::raised);
        const double a = raised.alphaF();
        return QColor::fromRgbF(static_cast<float>(raised.redF() * a + window.redF() * (1 - a)),
                                static_cast<float>(raised.greenF() * a + window.greenF() * (1 - a)),
                                static_cast<float>(raised.blueF() * a + window.blueF() * (1 - a)));
    }();

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, raisedOnWindow);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Button, raisedOnWindow);
    palette.setColor(QPalette::ToolTipBase, raisedOnWindow);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                            QPalette::ToolTipText, QPalette::BrightText}) {
        // Without a group, setColor writes the role for all groups, so the disabled colour has to
        // come second or it would be overwritten.
        palette.setColor(role, colour(Theme::ink));
        palette.setColor(QPalette::Disabled, role, colour(Theme::inkTertiary));
    }
    palette.setColor(QPalette::PlaceholderText, colour(Theme::inkTertiary));
    palette.setColor(QPalette::Highlight, colour(Theme::signal));
    palette.setColor(QPalette::HighlightedText, colour(Theme::onSignal));
    palette.setColor(QPalette::Link, colour(Theme::signal));
    palette.setColor(QPalette::LinkVisited, colour(Theme::signalDeep));
    palette.setColor(QPalette::Mid, colour(Theme::edge));
    palette.setColor(QPalette::Midlight, colour(Theme::hairline));
    palette.setColor(QPalette::Light, colour(Theme::rimLight));
    palette.setColor(QPalette::Dark, colour(Theme::glassOutline));
    palette.setColor(QPalette::Shadow, colour(Theme::glassOutline));
    return palette;
}

QFont tokenFont(FontToken token) {
    switch (token) {
    case FontToken::eyebrow:
        return uiFont(12, QFont::DemiBold);
    case FontToken::title:
        return uiFont(26, QFont::DemiBold);
    case FontToken::panelTitle:
        return uiFont(13, QFont::DemiBold);
    case FontToken::micro:
        return uiFont(11);
    case FontToken::body13:
        return uiFont(13);
    }
    // Reached only by a value outside the enumerators, which gets the body font.
    return uiFont(13);
}

QFont uiFont(double pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // setPixelSize takes whole numbers only, so a fraction goes through points: 13.5 pixels become
    // 10.125 points, which are 13.5 pixels again at 96 per inch. On a device with another logical
    // resolution only the fractional sizes would change.
    if (std::floor(pixelSize) == pixelSize) {
        font.setPixelSize(static_cast<int>(pixelSize));
    } else {
        font.setPointSizeF(pixelSize * pointsPerPixel);
    }
    font.setWeight(weight);
    return font;
}

QColor withOpacity(QColor colour, double opacity) {
    // Multiplies rather than replaces: a token at 0.26 with an opacity of 0.5 ends at 0.13.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace orvane::design
