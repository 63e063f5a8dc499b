#pragma once
// The colour tokens behind the tones the shell's presenters name.

#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Views/Shell/RootRules.hpp"
#include "OrvaneApp/Views/Shell/SidebarRules.hpp"

namespace orvane {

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
