/*
 * Translates between sections and the texts and keys that stand for them. A name is tried as a raw
 * value first and then against a table of older names, some of which share a section. Titles come
 * from a switch, digit keys from the position in allAppSections, and the sidebar blocks from one
 * list built on the first call.
 */
#include "OrvaneApp/Model/Shell/AppSection.hpp"

#include <utility>

namespace orvane {

std::optional<AppSection> appSectionNamed(std::string_view name) {
    if (const auto section = appSection(name)) {
        return section;
    }
    // Older names map many to one: "performance", "network" and "history" all give activity.
    static constexpr std::pair<std::string_view, AppSection> olderNames[] = {
        {"dashboard", AppSection::home},       {"assistant", AppSection::home},
        {"storage", AppSection::disk},         {"applications", AppSection::apps},
        {"startup", AppSection::apps},         {"changes", AppSection::quarantine},
        {"performance", AppSection::activity}, {"network", AppSection::activity},
        {"history", AppSection::activity},     {"thermals", AppSection::health},
    };
    for (const auto& [older, section] : olderNames) {
        if (older == name) {
            return section;
        }
    }
    return std::nullopt;
}

std::string_view title(AppSection section) {
    switch (section) {
    case AppSection::home:
        return "Home";
    case AppSection::cleanup:
        return "Clean up";
    case AppSection::disk:
        return "Disk";
    case AppSection::apps:
        return "Apps";
    case AppSection::quarantine:
        return "Quarantine";
    case AppSection::activity:
        return "Activity";
    case AppSection::battery:
        return "Battery";
    case AppSection::health:
        return "Health";
    case AppSection::settings:
        return "Settings";
    }
    // Reached only by a value outside the enumerators; the result is then an empty view.
    return {};
}

std::optional<char> shortcut(AppSection section) {
    for (std::size_t position = 0; position < allAppSections.size(); ++position) {
        if (allAppSections[position] == section) {
            // Position 0 gives '1' and position 8 gives '9'; a higher one has no single digit
            // left.
            return position <= 8 ? std::optional<char>(static_cast<char>('1' + position))
                                 : std::nullopt;
        }
    }
    return std::nullopt;
}

const std::vector<std::vector<AppSection>>& appSectionGroups() {
    static const std::vector<std::vector<AppSection>> groups{
        {AppSection::home},
        {AppSection::cleanup, AppSection::disk, AppSection::apps, AppSection::quarantine},
        {AppSection::activity, AppSection::battery, AppSection::health},
    };
    return groups;
}

} // namespace orvane
