/*
 * Pins down the table of the application's sections: their order, raw values, titles, shortcut
 * keys and groups, and the two ways to find a section by name. The exact lookup knows the raw
 * values, while the lenient one also accepts older names.
 */
#include "OrvaneApp/Model/Shell/AppSection.hpp"

#include <gtest/gtest.h>
#include <set>

namespace orvane {
namespace {

TEST(AppSection, CasesTitlesAndShortcutsInOrder) {
    struct Row {
        AppSection section;
        const char* raw;
        const char* title;
        char key;
    };
    const Row rows[] = {
        {AppSection::home, "home", "Home", '1'},
        {AppSection::cleanup, "cleanup", "Clean up", '2'},
        {AppSection::disk, "disk", "Disk", '3'},
        {AppSection::apps, "apps", "Apps", '4'},
        {AppSection::quarantine, "quarantine", "Quarantine", '5'},
        {AppSection::activity, "activity", "Activity", '6'},
        {AppSection::battery, "battery", "Battery", '7'},
        {AppSection::health, "health", "Health", '8'},
        {AppSection::settings, "settings", "Settings", '9'},
    };
    // Asserted first, because the loop indexes both lists with the same number; a section added
    // without a row here stops the test.
    ASSERT_EQ(allAppSections.size(), std::size(rows));
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const Row& row = rows[index];
        EXPECT_EQ(allAppSections[index], row.section) << row.raw;
        EXPECT_EQ(rawValue(row.section), row.raw);
        EXPECT_EQ(title(row.section), row.title);
        EXPECT_EQ(shortcut(row.section), row.key) << row.raw;
        // Both lookups must lead back from the raw value to the section, so names are unique.
        EXPECT_EQ(appSection(row.raw), row.section);
        EXPECT_EQ(appSectionNamed(row.raw), row.section);
    }
}

TEST(AppSection, NamesAcceptOlderNamesExactly) {
    // Several old names may lead to one section, as with performance, network and history.
    // Matching is exact: "Storage" with a capital and " disk" with a leading space find nothing.
    const std::pair<const char*, std::optional<AppSection>> cases[] = {
        {"dashboard", AppSection::home},
        {"assistant", AppSection::home},
        {"storage", AppSection::disk},
        {"applications", AppSection::apps},
        {"startup", AppSection::apps},
        {"changes", AppSection::quarantine},
        {"performance", AppSection::activity},
        {"network", AppSection::activity},
        {"history", AppSection::activity},
        {"thermals", AppSection::health},
        {"Storage", std::nullopt},
        {"Disk", std::nullopt},
        {" disk", std::nullopt},
        {"", std::nullopt},
        {"trash", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(appSectionNamed(name), expected) << '"' << name << '"';
    }
    EXPECT_EQ(appSection("dashboard"), std::nullopt) << "raw values only";
}

TEST(AppSection, GroupsHoldEverySectionButSettingsOnce) {
    // The order of the groups and within them counts too. One, four and three sections make eight
    // of the nine; settings is left out.
    const std::vector<std::vector<AppSection>> expected{
        {AppSection::home},
        {AppSection::cleanup, AppSection::disk, AppSection::apps, AppSection::quarantine},
        {AppSection::activity, AppSection::battery, AppSection::health},
    };
    EXPECT_EQ(appSectionGroups(), expected);
}

} // namespace
} // namespace orvane
