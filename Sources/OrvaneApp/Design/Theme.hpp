#pragma once
// The design system's vocabulary: every colour a view paints with is one of these tokens,
// resolved for the appearance of the widget being painted, so that nothing has to be rebuilt
// when the appearance changes. Views hold no literal colours.

#include <QColor>
#include <QFont>
#include <array>
#include <cstdint>

class QPalette;
class QWidget;

namespace orvane::design {

enum class Appearance { light, dark };

// A colour with a light and a dark value, each 0xRRGGBB in sRGB with its own opacity.
struct DynamicColour {
    std::uint32_t light = 0;
    std::uint32_t dark = 0;
    double lightAlpha = 1;
    double darkAlpha = 1;

    QColor resolve(Appearance appearance) const;
    // Resolved for the appearance of the widget's palette.
    QColor resolve(const QWidget& widget) const;

    friend constexpr bool operator==(const DynamicColour&, const DynamicColour&) = default;
};

// The top byte of each value is ignored, so 0xFF5552D9 and 0x5552D9 are the same colour.
constexpr DynamicColour dynamicColour(std::uint32_t light, std::uint32_t dark, double lightAlpha,
                                      double darkAlpha) {
    return {light & 0xFFFFFFu, dark & 0xFFFFFFu, lightAlpha, darkAlpha};
}

// The colour tokens. `onSignal` is plain white in both appearances; every other token is
// built by `dynamicColour`.
struct Theme {
    Theme() = delete;

    static constexpr DynamicColour canvasVeil = dynamicColour(0xECEFF4, 0x1E2227, 0.66, 0.74);
    static constexpr DynamicColour glass = dynamicColour(0xFFFFFF, 0xFFFFFF, 0.58, 0.055);
    static constexpr DynamicColour glassStrong = dynamicColour(0xFFFFFF, 0xFFFFFF, 0.70, 0.075);
    static constexpr DynamicColour rimLight = dynamicColour(0xFFFFFF, 0xFFFFFF, 0.95, 0.26);
    static constexpr DynamicColour rimFade = dynamicColour(0xFFFFFF, 0xFFFFFF, 0.28, 0.03);
    static constexpr DynamicColour glassOutline = dynamicColour(0x0A1A33, 0x000000, 0.08, 0.45);
    static constexpr DynamicColour sheen = dynamicColour(0xFFFFFF, 0xFFFFFF, 0.45, 0.06);
    static constexpr DynamicColour selection = dynamicColour(0xFFFFFF, 0xFFFFFF, 0.92, 0.13);
    static constexpr DynamicColour raised = dynamicColour(0xFFFFFF, 0xFFFFFF, 0.78, 0.09);
    static constexpr DynamicColour well = dynamicColour(0x0A1A33, 0xFFFFFF, 0.05, 0.06);
    static constexpr DynamicColour edge = dynamicColour(0x0A1A33, 0xFFFFFF, 0.10, 0.11);
    static constexpr DynamicColour hairline = dynamicColour(0x0A1A33, 0xFFFFFF, 0.07, 0.07);
    static constexpr DynamicColour ink = dynamicColour(0x15181D, 0xF2F4F7, 1, 1);
    static constexpr DynamicColour inkSecondary = dynamicColour(0x585F6A, 0xA7AEB8, 1, 1);
    static constexpr DynamicColour inkTertiary = dynamicColour(0x868D97, 0x79808A, 1, 1);
    static constexpr DynamicColour signal = dynamicColour(0x5552D9, 0x8784FF, 1, 1);
    static constexpr DynamicColour signalDeep = dynamicColour(0x3F3CC4, 0x6B67F0, 1, 1);
    static constexpr DynamicColour signalSoft = dynamicColour(0x5552D9, 0x8784FF, 0.12, 0.18);
    static constexpr DynamicColour onSignal{0xFFFFFF, 0xFFFFFF, 1, 1};
    static constexpr DynamicColour good = dynamicColour(0x1C9A60, 0x4FD592, 1, 1);
    static constexpr DynamicColour info = dynamicColour(0x1F7FD1, 0x5DB9FF, 1, 1);
    static constexpr DynamicColour warn = dynamicColour(0xC07600, 0xF5B83D, 1, 1);
    static constexpr DynamicColour bad = dynamicColour(0xD63939, 0xFF6A6A, 1, 1);
    static constexpr DynamicColour keyTop = dynamicColour(0xFFFFFF, 0x3A3F47, 1, 1);
    static constexpr DynamicColour keyBottom = dynamicColour(0xE9ECF1, 0x2B3037, 1, 1);
    static constexpr DynamicColour keyLip = dynamicColour(0xC9CED7, 0x15181C, 1, 1);
    static constexpr DynamicColour seriesOther = dynamicColour(0x8A8C90, 0x74767A, 1, 1);

    // The plain colours the design names outside the tokens (the black of glass shadows, the
    // white of a primary button's gloss and inner border); like `onSignal`, they stay the same
    // in both appearances. Painters lay them at the opacity they need.
    static constexpr DynamicColour plainBlack{0x000000, 0x000000, 1, 1};
    static constexpr DynamicColour plainWhite{0xFFFFFF, 0xFFFFFF, 1, 1};

    // The chart series, picked by position; all opaque.
    static constexpr std::array<DynamicColour, 7> series{
        dynamicColour(0x2A78D6, 0x3987E5, 1, 1), dynamicColour(0xEB6834, 0xD95926, 1, 1),
        dynamicColour(0x1BAF7A, 0x199E70, 1, 1), dynamicColour(0xEDA100, 0xC98500, 1, 1),
        dynamicColour(0xE87BA4, 0xD55181, 1, 1), dynamicColour(0x008300, 0x0CA30C, 1, 1),
        dynamicColour(0x6250D6, 0x9085E9, 1, 1),
    };
};

// A token by its name, for tables that list them all (tests, the component gallery).
struct NamedColour {
    const char* name;
    DynamicColour colour;
};
extern const std::array<NamedColour, 27> allColourTokens;

// The appearance a palette paints in: dark when its window colour is dark. A widget forced
// into the other appearance gets a palette of its own (`paletteFor`), and every token under
// it resolves to that appearance.
Appearance appearanceOf(const QPalette& palette);
Appearance appearance(const QWidget& widget);

// The application palette built from the tokens, so that standard controls (tables, menus,
// text fields) match the design system in either appearance.
QPalette paletteFor(Appearance appearance);

// The five font tokens. The font is pinned to DejaVu Sans, so renders are the same on every
// machine; sizes are logical pixels. DejaVu Sans has tabular digits, so every token and
// `uiFont` set figures that keep their width.
enum class FontToken { eyebrow, title, panelTitle, micro, body13 };
QFont tokenFont(FontToken token);

// DejaVu Sans at `pixelSize` (fractions allowed, e.g. 13.5) and `weight`, for the sizes the
// components name outside the five tokens.
QFont uiFont(double pixelSize, QFont::Weight weight = QFont::Normal);

// `colour` with its opacity multiplied by `opacity` (a token "at opacity 0.09").
QColor withOpacity(QColor colour, double opacity);

} // namespace orvane::design
