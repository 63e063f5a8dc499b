#pragma once
// Whether the desktop asks for reduced motion, from the places a Linux desktop keeps it:
// GNOME's `enable-animations` (through the settings portal or gsettings) and KDE's
// `AnimationDurationFactor` in kdeglobals (through the portal or the file itself). Pure
// functions of what was read, tested by tables.

#include <optional>
#include <string_view>

namespace orvane {

// Reduced when GNOME's animations are off or KDE's animation duration factor is 0 (KDE's
// "instant" end of its slider); unknown values ask for nothing.
bool reducesMotion(std::optional<bool> animationsEnabled,
                   std::optional<double> animationDurationFactor);

// A boolean as gsettings prints it ("true", "false"); anything else is unknown.
std::optional<bool> printedBoolean(std::string_view printed);

// `AnimationDurationFactor` of the [KDE] group in the text of a kdeglobals file; unknown when
// the key is missing or not a finite number.
std::optional<double> kdeAnimationDurationFactor(std::string_view kdeglobals);

} // namespace orvane
