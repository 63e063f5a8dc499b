#pragma once
// Which appearance the desktop asks its applications to paint in, read from each of the places
// a Linux desktop keeps it, and which one Kestrin paints in given the user's own setting.
// Pure functions of the texts and numbers read, so that every rule is tested by a table.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace orvane {

// The user's choice in Settings: as the desktop prefers, or always light or always dark.
enum class AppearanceChoice { system, light, dark };
inline constexpr std::array<AppearanceChoice, 3> allAppearanceChoices{
    AppearanceChoice::system, AppearanceChoice::light, AppearanceChoice::dark};
// Stored as "system", "light" and "dark"; any other text reads as "system".
std::string_view storedText(AppearanceChoice choice);
AppearanceChoice appearanceChoiceFrom(std::string_view stored);

// The desktop's preference, in the settings portal's terms (`color-scheme` 0, 1 and 2).
enum class ColourScheme { noPreference, preferDark, preferLight };

// The portal's number: 1 prefers dark, 2 prefers light; 0, and anything a later desktop may
// add, says nothing.
ColourScheme portalColourScheme(std::uint32_t value);

// GNOME's own `color-scheme` key as gsettings prints it ("'prefer-dark'"; quotes optional).
ColourScheme gnomeColourScheme(std::string_view printed);

// The GTK theme's name as gsettings prints it: a theme whose name ends in "-dark" (any case,
// "'Adwaita-dark'") is dark; any other name says nothing, since a light theme is also what a
// desktop without a preference keeps.
ColourScheme gtkThemeColourScheme(std::string_view printed);

// The printed value of `key` in what `gsettings list-recursively SCHEMA` prints (lines of
// "schema key value"), or nothing when the key is not listed.
std::optional<std::string_view> listedValue(std::string_view listing, std::string_view key);

// The first source, in the order given, that prefers an appearance.
ColourScheme firstPreference(std::initializer_list<ColourScheme> sources);

// Whether Kestrin paints dark: as the setting says when it names an appearance; under
// "system" as the desktop prefers; with no preference anywhere, as the palette the platform
// gave before Kestrin set its own (a KDE session hands its colours to Qt directly).
bool paintsDark(AppearanceChoice choice, ColourScheme desktop, bool platformPaletteDark);

} // namespace orvane
