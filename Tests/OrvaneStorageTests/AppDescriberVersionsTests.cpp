/*
 * Checks the static helpers that recognise versions of one app and word its age and maker. Names
 * are reduced to a base name, apps sharing it are grouped, and the group is ordered newest first
 * by the same comparison that isNewer answers. The functions get their input as arguments, so no
 * fixture is needed; only the maker test touches the disk.
 */
#include "OrvaneStorage/Inventory/AppDescriber.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// The identifier is made from the path's length, so "/a.app" and "/b.app" both get
// "com.example.6". Tests tell apps apart by path, and grouping goes by name.
InstalledApp app(std::string name, std::optional<std::string> version, std::string path,
                 bool isSystem = false) {
    InstalledApp result;
    result.bundleID = "com.example." + std::to_string(path.size());
    result.name = std::move(name);
    result.version = std::move(version);
    result.path = std::move(path);
    result.isSystem = isSystem;
    return result;
}

// Reduces a result to its paths, so one comparison checks both which apps were chosen and their
// order.
std::vector<std::string> paths(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> result;
    for (const auto& each : apps) {
        result.push_back(each.path);
    }
    return result;
}

// Names are lowercased and separators become spaces before version words are dropped from the end:
// "Adobe Illustrator CC 2019" loses 2019, then CC. A name that is nothing but a number stays
// whole, and so do "beta" and the letter X, while the single character ⅻ is dropped.
TEST(AppDescriberVersionsTest, BaseNameDropsTrailingVersionWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"Adobe Photoshop 2024", "adobe photoshop"},
        {"Adobe Illustrator CC 2019", "adobe illustrator"},
        {"Xcode-beta", "xcode beta"},
        {"Python 3.11", "python"},
        {"2048", "2048"},
        {"Logic Pro X", "logic pro x"},
        {"Blender_4.1", "blender"},
        {"Tool  ⅻ", "tool"},
    };
    for (const auto& [name, base] : cases) {
        EXPECT_EQ(AppDescriber::baseName(name), base) << name;
    }
}

TEST(AppDescriberVersionsTest, VersionsAreOrderedByYearThenNumerically) {
    // Has the higher version number but the lower year: the year in the name decides first.
    const auto p2023 = app("Adobe Premiere Pro 2023", "24.1", "/Applications/p2023.app");
    const auto p2024 = app("Adobe Premiere Pro 2024", "23.0", "/Applications/p2024.app");
    EXPECT_TRUE(AppDescriber::isNewer(p2024, p2023));
    EXPECT_FALSE(AppDescriber::isNewer(p2023, p2024));

    // Parts are compared as numbers, so 15.10 is newer than 15.4; compared as text it would be
    // older.
    const auto v154 = app("Logic Pro", "15.4", "/a.app");
    const auto v1510 = app("Logic Pro", "15.10", "/b.app");
    // A missing version ranks below a present one. Of two missing ones neither is newer, as
    // sorting requires of equal elements.
    const auto none1 = app("Logic Pro", std::nullopt, "/c.app");
    const auto none2 = app("Logic Pro", std::nullopt, "/d.app");
    EXPECT_TRUE(AppDescriber::isNewer(v1510, v154));
    EXPECT_TRUE(AppDescriber::isNewer(v154, none1));
    EXPECT_FALSE(AppDescriber::isNewer(none1, none2));
    EXPECT_FALSE(AppDescriber::isNewer(none2, none1));

    const std::vector<InstalledApp> installed{none1, v154, app("Other", "99", "/o.app"), none2,
                                              v1510};
    EXPECT_EQ(paths(AppDescriber::versions(v154, installed)),
              (std::vector<std::string>{"/b.app", "/a.app", "/c.app", "/d.app"}));
    // Missing from the list: appended, then sorted with the others.
    const auto v20 = app("Logic Pro", "20.0", "/new.app");
    EXPECT_EQ(paths(AppDescriber::versions(v20, {v154})),
              (std::vector<std::string>{"/new.app", "/a.app"}));
    // Short base names and system applications stand alone.
    const auto go = app("Go", "1.22", "/go1.app");
    EXPECT_EQ(paths(AppDescriber::versions(go, {go, app("Go", "1.21", "/go2.app")})),
              std::vector<std::string>{"/go1.app"});
    const auto system = app("Logic Pro", "1", "/System/x.app", true);
    EXPECT_EQ(paths(AppDescriber::versions(system, installed)),
              std::vector<std::string>{"/System/x.app"});
    // Other system applications never count as versions.
    EXPECT_EQ(paths(AppDescriber::versions(v20, {system})), std::vector<std::string>{"/new.app"});
}

TEST(AppDescriberVersionsTest, AgoWordsWholeDays) {
    const Date now(1'700'000'000);
    const double day = 86400;
    // Ages are cut to whole days: 1.99 counts as 1. Months start at 60 days and years at 730, so
    // 729 / 30 gives 24 months and 3650.5 / 365 gives 10 years. A date in the future reads as the
    // last day.
    const std::pair<double, const char*> cases[] = {
        {1.99, "in the last day"},    {2, "2 days ago"},
        {59, "59 days ago"},          {60, "about 2 months ago"},
        {729, "about 24 months ago"}, {730, "about 2 years ago"},
        {-3, "in the last day"},      {3650.5, "about 10 years ago"},
    };
    for (const auto& [days, text] : cases) {
        EXPECT_EQ(AppDescriber::ago(Date(now.secondsSince1970 - days * day), now), text) << days;
    }
}

TEST(AppDescriberVersionsTest, MakerNameFromAFolderOrTheLabel) {
    const testing::TemporaryFolder first;
    const testing::TemporaryFolder second;
    second.makeFolder("Adobe");
    second.makeFolder("JetBrains");
    // A longer name that merely starts with the maker's must not match, or "adobe" would come out
    // as "Adobe Systems".
    first.makeFolder("Adobe Systems");
    // The missing folder in the middle must not stop the search from reaching the last root.
    const std::vector<std::string> roots{first.string(), "/nonexistent/root", second.string()};
    EXPECT_EQ(AppDescriber::makerName("adobe", roots), "Adobe");
    EXPECT_EQ(AppDescriber::makerName("jetbrains", roots), "JetBrains");
    EXPECT_EQ(AppDescriber::makerName("adobe", {first.string()}), "Adobe");
    EXPECT_EQ(AppDescriber::makerName("red-giant", roots), "Red Giant");
    // With no roots the label is used: a double hyphen gives one space, and capitals work beyond
    // ASCII.
    EXPECT_EQ(AppDescriber::makerName("élan--vital", {}), "Élan Vital");
}

} // namespace
} // namespace orvane
