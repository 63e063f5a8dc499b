#pragma once
// The colour tokens behind the tones the shell's presenters name.

#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Views/Shell/RootRules.hpp"
#include "OrvaneApp/Views/Shell/SidebarRules.hpp"

namespace orvane {

// The used and free parts of a disk bar (the sidebar's footer, Home's disk card and its
// legend). Light: tertiary ink at 42 % and the selection's white. Dark: those two were almost
// the same grey over the dark glass (1.05:1), so the used part is an opaque lighter grey and the
// free part darkens the glass, which sets them more than 3:1 apart.
inline constexpr design::DynamicColour diskUsedColour =
    design::dynamicColour(0x868D97, 0x8A919B, 0.42, 1);
inline constexpr design::DynamicColour diskFreeColour =
    design::dynamicColour(0xFFFFFF, 0x000000, 0.92, 0.40);

constexpr design::DynamicColour badgeColour(BadgeTone tone) {
    switch (tone) {
    case BadgeTone::info:
        return design::Theme::info;
    case BadgeTone::warn:
        return design::Theme::warn;
    case BadgeTone::bad:
        return design::Theme::bad;
    case BadgeTone::signal:
        return design::Theme::signal;
    case BadgeTone::secondary:
        return design::Theme::inkSecondary;
    }
    return design::Theme::inkSecondary;
}

constexpr design::DynamicColour stateColour(StateTone tone) {
    switch (tone) {
    case StateTone::good:
        return design::Theme::good;
    case StateTone::warn:
        return design::Theme::warn;
    case StateTone::bad:
        return design::Theme::bad;
    }
    return design::Theme::good;
}

} // namespace orvane
