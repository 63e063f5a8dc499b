/*
 * Maps a button's style, size and state to its paddings, font and colours, without holding any
 * state of its own.
 */
#include "OrvaneApp/Design/ButtonStyle.hpp"

namespace orvane::design {

ButtonMetrics buttonMetrics(ButtonStyle style, ButtonSize size) {
    if (style == ButtonStyle::primary) {
        // In the primary style every size but regular gets the narrower padding, mini included.
        return size == ButtonSize::regular ? ButtonMetrics{12, QFont::DemiBold, 14, 6}
                                           : ButtonMetrics{12, QFont::DemiBold, 9, 4};
    }
    switch (size) {
    case ButtonSize::mini:
        return {11, QFont::Medium, 8, 1.5};
    case ButtonSize::compact:
        return {12, QFont::Medium, 9, 4};
    case ButtonSize::regular:
        break;
    }
    return {12, QFont::Medium, 12, 5};
}

ButtonLook buttonLook(ButtonStyle style, ButtonState state, std::optional<DynamicColour> tint,
                      Appearance appearance) {
    // Masking with `enabled` here means no branch below has to check it again for a press.
    const bool pressed = state.enabled && state.pressed;
    if (style == ButtonStyle::primary) {
        if (!state.enabled && appearance == Appearance::dark) {
            return {0.22, Theme::signal, Theme::inkSecondary};
        }
        const double opacity = !state.enabled ? 0.4 : pressed ? 0.82 : 1;
        return {opacity, Theme::signal, Theme::onSignal};
    }
    // Checked comes before pressed, so a toggle that is on keeps its accent while held down. A
    // disabled one falls through to the plain raised capsule.
    if (state.enabled && state.checked) {
        return {1, Theme::signalSoft, Theme::signal};
    }
    return {1, pressed ? Theme::well : Theme::raised,
            state.enabled ? tint.value_or(Theme::ink) : Theme::inkTertiary};
}

} // namespace orvane::design
