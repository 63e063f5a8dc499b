#pragma once

#include "OrvaneCore/Text/EnumText.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane {

// The nine screens of the main window, in sidebar and "Go" menu order.
enum class AppSection {
    home,
    cleanup,
    disk,
    apps,
    quarantine,
    activity,
    battery,
    health,
    settings,
};

inline constexpr EnumText::Table<AppSection, 9> appSectionTexts{{
    {AppSection::home, "home"},
    {AppSection::cleanup, "cleanup"},
    {AppSection::disk, "disk"},
    {AppSection::apps, "apps"},
    {AppSection::quarantine, "quarantine"},
    {AppSection::activity, "activity"},
    {AppSection::battery, "battery"},
    {AppSection::health, "health"},
    {AppSection::settings, "settings"},
}};

inline constexpr auto allAppSections = EnumText::cases(appSectionTexts);

// The raw value, which is also the section's identifier in lists and menus.
constexpr std::string_view rawValue(AppSection section) {
    return EnumText::text(appSectionTexts, section);
}

// The section whose raw value is exactly `text` (letter case included).
constexpr std::optional<AppSection> appSection(std::string_view text) {
    return EnumText::find(appSectionTexts, text);
}

// A raw value or one of the older names ("dashboard", "storage", "changes", …), compared
// exactly: nothing is trimmed or lower-cased.
std::optional<AppSection> appSectionNamed(std::string_view name);

// The display name of the sidebar and the "Go" menu.
std::string_view title(AppSection section);

// The digit key ("1" to "9") of the section's position; the "Go" menu adds the modifier.
// A section past the ninth would have none.
std::optional<char> shortcut(AppSection section);

// The sidebar's blocks, in order; settings stands apart and is in none.
const std::vector<std::vector<AppSection>>& appSectionGroups();

} // namespace orvane
