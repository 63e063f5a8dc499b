#pragma once
// The two button styles: the primary style, a filled accent capsule for the one main action of
// a view, and the quiet style, a raised capsule for the others. Their sizes and looks are
// functions of the style and the button's state, so that the buttons only paint them.

#include "OrvaneApp/Design/Theme.hpp"

#include <QFont>
#include <optional>

namespace orvane::design {

enum class ButtonStyle { primary, quiet };

// The quiet style's sizes; `mini` wins over `compact`. The primary style knows only the first
// two.
enum class ButtonSize { regular, compact, mini };

struct ButtonMetrics {
    double fontSize;
    QFont::Weight weight;
    double horizontalPadding;
    double verticalPadding;
};

ButtonMetrics buttonMetrics(ButtonStyle style, ButtonSize size);

struct ButtonState {
    bool enabled = true;
    bool pressed = false;
    // A checkable quiet button that is on (a toggle chip).
    bool checked = false;
};

struct ButtonLook {
    // The opacity of the whole capsule (the primary style dims it, never its label).
    double capsuleOpacity;
    // The quiet style's capsule fill; the primary style's gradient runs from `signal` to
    // `signalDeep` instead.
    DynamicColour fill;
    DynamicColour label;
};

// A disabled button ignores presses, so its look never shows one. `tint` colours an enabled
// quiet button's label in place of `Theme::ink` (`Theme::bad` for an action that destroys);
// disabled, it reads `Theme::inkTertiary` like any other. The primary style ignores it.
// A quiet toggle that is on is tinted with the accent in both appearances, where a pressed
// shade alone would vanish on the dark palette.
// In dark mode the bright accent at 40 % still reads as a live button, so a disabled primary
// capsule fades further there and its label turns secondary ink.
ButtonLook buttonLook(ButtonStyle style, ButtonState state,
                      std::optional<DynamicColour> tint = std::nullopt,
                      Appearance appearance = Appearance::light);

} // namespace orvane::design
